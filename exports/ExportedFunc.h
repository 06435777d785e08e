#pragma once
// The library's entry points and the document workflows behind them. Every member is static;
// the class is never instantiated. Arguments are the host's texts already converted from the
// ANSI code page (nothing for a null pointer); results are UTF-8.
#include <optional>
#include <string>

#include "common/bytes.h"

namespace paczki::host {
class AppContext;
class Komunikaty;
}  // namespace paczki::host
namespace paczki::db {
class ProcedurySkladowane;
}

namespace paczki::exports {

using Arg = std::optional<std::string>;

class ExportedFunc {
 public:
  ExportedFunc() = delete;

  // Entry points, one per exported function.
  static std::string PaczkiPobierzPunktyOdbioru(const Arg& connectionString, const Arg& idFirmy);
  static std::string PaczkiPobierzEtykiete(const Arg& connectionString, const Arg& idFirmy,
                                           const Arg& idUzytkownika, const Arg& idObiektu, const Arg& prgKod,
                                           const Arg& kodUzycia);
  static std::string PaczkiPobierzProtokolOdbioru(const Arg& connectionString, const Arg& idFirmy,
                                                  const Arg& idUzytkownika, const Arg& idObiektu,
                                                  const Arg& prgKod, const Arg& kodUzycia);
  static std::string PaczkiPobierzEtykieteIDrukuj(const Arg& connectionString, const Arg& idFirmy,
                                                  const Arg& idUzytkownika, const Arg& idObiektu,
                                                  const Arg& prgKod, const Arg& kodUzycia);

  // The document workflows.

  // The pickup protocol: fetched, saved in the label folder, offered for opening. Returns the
  // database's error text ("" whenever a protocol arrived or there was none); never throws.
  static std::string PobierzProtokolOdbioru(const host::AppContext& context);

  // Label files: names and saving.

  // The code of the report under which the user's printer for PDF labels is stored.
  static constexpr const char _KodRaportu[] = "150";

  // A PDF format when its lower-case form begins with "pdf"; every other text is ZPL.
  static bool JestFormatemPdf(const std::string& formatEtykiety);
  // ".pdf" or ".zpl".
  static std::string PodajFormatPliku(const std::string& formatEtykiety);
  // A path in `folder` at which no file exists yet; "" when `folder` is empty.
  static std::string UstalNazwePliku(const std::string& folder, const std::string& nazwaKontrahenta,
                                     const std::string& nrPaczkiZew, const std::string& nrPaczkiWew,
                                     const std::string& formatEtykiety);
  // The combined label saved in the label folder by the download.
  static std::string NazwaEtykietyZbiorczejDoPobrania(const std::string& folderEtykiet,
                                                      const std::string& formatEtykiety);
  // The combined label written to the temporary folder of a call by the print workflow.
  static std::string NazwaEtykietyZbiorczejDoDruku(const std::string& folderTymczasowy,
                                                   const std::string& formatEtykiety);
  // The pickup protocol of today in the label folder (the bare name when the folder is empty).
  static std::string NazwaProtokoluOdbioru(const std::string& folderEtykiet);
  // The temporary label folder of a call: "<guid>\<idUzytkownika>" below the temporary folder,
  // created; the temporary folder itself when that cannot be made.
  static std::string UtworzFolderTymczasowyEtykiet(const std::string& idUzytkownika);
  // Today as yyyyMMdd.
  static std::string DzisiejszaData();

  // Creates or overwrites the file with exactly `plik`; false on any failure, nothing shown.
  static bool ZapiszPlikEtykiety2(const std::string& nazwaPliku, const Bytes& plik);
  // The same; a failure is thrown as "Błąd zapisywania danych do pliku " + name, nesting the
  // system's failure as its cause. Returns true.
  static bool ZapiszPlikEtykietyV3(const std::string& nazwaPliku, const Bytes& plik);

  // The label folder to use: `folderPdf` when it exists, else the user's choice, stored as the
  // user's "PdfKatalog" when not empty; "" when the user cancelled.
  static std::string SprawdzDostepnoscFolderu(host::Komunikaty& kom, db::ProcedurySkladowane& proc,
                                              const std::string& folderPdf);
};

}  // namespace paczki::exports
