#pragma once
// What the host's choosers tell the user they are choosing, the same in every desktop backend.
namespace paczki::host {

// The printer chooser serves the thermal label printer alone, and its choice is stored at once as
// the user's setting.
inline constexpr char kTekstWyboruDrukarkiTermicznej[] =
    "Wybierz drukarkę etykiet termicznych (ZPL).\r\n"
    "Wybór zostanie zapisany w konfiguracji użytkownika i użyty przy kolejnych wydrukach.";

// The folder chooser asks for the user's label folder, which is likewise stored.
inline constexpr char kTekstWyboruFolderuEtykiet[] =
    "Wybierz folder, w którym będą zapisywane pobrane etykiety i protokoły odbioru.\r\n"
    "Wybór zostanie zapisany w konfiguracji użytkownika.";

}  // namespace paczki::host
