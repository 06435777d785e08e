#include "points/ListaPunktOperatora.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/failure.h"
#include "common/scope_exit.h"
#include "db/Odbc.h"
#include "db/TabelaDanych.h"
#include "host/desktop.h"
#include "platform/trace.h"

namespace paczki::points {
namespace {

PunktOperatora Punkt(const db::WierszDanych& w) {
  return PunktOperatora(w.Int32("ID_PACZKOMATU"), w.Tekst("KOD"), w.Tekst("TYP"), w.Tekst("KOD_POCZTOWY"),
                        w.Tekst("WOJEWODZTWO"), w.Tekst("ULICA"), w.Tekst("NR_BUDYNKU"),
                        w.Tekst("MIEJSCOWOSC"), w.Tekst("DOSTEPNE_POBRANIE"), w.Tekst("STATUS"),
                        w.Tekst("OPIS_LOKALIZACJI"), w.Tekst("OPIS_LOKALIZACJI2"),
                        w.Tekst("GODZINY_OTWARCIA"), w.Tekst("PLATNOSC_OPIS"), w.Int32("TYPY_PLATNOSCI"),
                        w.Tekst("KOD_OPERATORA"));
}

}  // namespace

// The host's point list query, restricted to the operator it is asked for: the operator's name
// travels as a parameter and is compared with the column the list shows as the operator code.
const char* const kZapytanieListyPunktow =
    "select id_kontrahenta as id_paczkomatu, NIP as kod, 1 as typ,'' status, KOD_POCZTOWY, WOJEWODZTWO, "
    "ULICA_LOKAL as ulica, 2 as nr_budynku, MIEJSCOWOSC,1,1,UWAGI as OPIS_LOKALIZACJI, '' as "
    "opis_lokalizacji2, '' as godziny_otwarcia, '' as PLATNOSC_OPIS, 2 as typy_platnosci, WYROZNIK as "
    "kod_operatora, 1 as dostepne_pobranie  from KONTRAHENT with (nolock) where WYROZNIK = @kod_operatora";

PunktOperatora::PunktOperatora(std::int32_t idPunktu, std::string kod, std::string typ,
                               std::string kodPocztowy, std::string wojewodztwo, std::string ulica,
                               std::string nrBudynku, std::string miejscowosc, std::string dostepnePobranie,
                               std::string status, std::string opisLokalizacji1, std::string opisLokalizacji2,
                               std::string godzinyOtwarcia, std::string platnoscOpis,
                               std::int32_t typyPlatnosci, std::string kodOperatora)
    : IdPunktu(idPunktu),
      Kod(std::move(kod)),
      Typ(std::move(typ)),
      KodPocztowy(std::move(kodPocztowy)),
      Wojewodztwo(std::move(wojewodztwo)),
      Ulica(std::move(ulica)),
      NrBudynku(std::move(nrBudynku)),
      Miejscowosc(std::move(miejscowosc)),
      DostepnePobranie(std::move(dostepnePobranie)),
      Status(std::move(status)),
      OpisLokalizacji1(std::move(opisLokalizacji1)),
      OpisLokalizacji2(std::move(opisLokalizacji2)),
      GodzinyOtwarcia(std::move(godzinyOtwarcia)),
      PlatnoscOpis(std::move(platnoscOpis)),
      TypyPlatnosci(typyPlatnosci),
      KodOperatora(std::move(kodOperatora)) {}

void PunktOperatora::TestMsg() {
  host::desktop::SystemMessageBox("test", "", host::desktop::Icon::None);
}

ListaPunktOperatora::ListaPunktOperatora(host::AppContext appContext,
                                         Enumeratory::OperatorzyPrzesylek kodOperatora)
    : AppContext_(std::move(appContext)),
      KodOperatora_(kodOperatora),
      polaczenia_(AppContext_.ConnectionBuilder()) {
  PobierzListePuntkow(KodOperatora_);
}

void ListaPunktOperatora::PobierzListePuntkow(Enumeratory::OperatorzyPrzesylek kodOperatora) {
  // One read is one call of the host's: what it opened is closed when it ends, on every path.
  const ScopeExit koniecWywolania([this] { polaczenia_.Zamknij(); });
  const platform::trace::Stopwatch watch;
  try {
    // The statement, made after the connection, is released before it; both on every path out.
    const db::Polaczenie c = polaczenia_.Polacz();
    db::odbc::Statement st(*c, polaczenia_.DomyslnyCzasPolecenia());
    const std::string kod = ToString(kodOperatora);
    st.Execute(kZapytanieListyPunktow, {db::odbc::Param::VarChar("@kod_operatora", kod.size(), kod)});
    // Each row goes straight into the list before the next is fetched, so a failure keeps the
    // points before it and no second copy of the rows is ever held; an error the server raises
    // after the rows is a failure of the read too.
    db::CzytajWiersze(st, [this](const db::WierszDanych& w) { Add(Punkt(w)); });
    PACZKI_TRACE(Info, "the operator list's read of ", kod, ": ", Count(), " points in ", watch);
  } catch (const std::bad_alloc&) {
    // Kept as it is: its own text is no message, and the C interface gives running out of memory
    // its one text.
    throw;
  } catch (...) {
    PACZKI_TRACE(Error, "the operator list's read failed after ", watch, ", ", Count(),
                 " points read: ", db::odbc::ReasonForTrace(std::current_exception()));
    throw std::runtime_error(FailureText(std::current_exception()));
  }
}

}  // namespace paczki::points
