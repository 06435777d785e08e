#pragma once
// The rules the document workflows share for label and protocol files: the format test, every
// form of file name, the two ways of writing a file, the label folder check and the temporary
// folder of a call. Names from the database are cleaned before they become parts of a file name,
// so that no name leaves its folder.
#include <optional>
#include <string>

#include "common/bytes.h"
#include "platform/files.h"

namespace paczki::host {
class Komunikaty;
}
namespace paczki::db {
class ProcedurySkladowane;
}

namespace paczki::documents {

// The code of the report under which the user's printer for PDF labels is stored (_KodRaportu:
// C++ keeps names that begin with an underscore and a capital for itself).
inline constexpr const char kKodRaportu[] = "150";

// Whether the database gave a label: bytes, and at least one. An empty document is no label either:
// there is nothing to open, and a printer would get an empty job.
bool JestEtykieta(const std::optional<Bytes>& etykieta);
// A PDF format when its lower-case form begins with "pdf"; every other text is ZPL.
bool JestFormatemPdf(const std::string& formatEtykiety);
// ".pdf" or ".zpl".
std::string PodajFormatPliku(const std::string& formatEtykiety);
// The names a label file may take, in the order a write tries them (platform::WriteNewFile).
using NazwyPliku = platform::FileNames;

// The single label's names in `folder`: "<folder>\<name>", then "<folder>\1 - <name>", "2 - "…;
// none when `folder` is empty.
NazwyPliku NazwyEtykiety(const std::string& folder, const std::string& nazwaKontrahenta,
                         const std::string& nrPaczkiZew, const std::string& nrPaczkiWew,
                         const std::string& formatEtykiety);
// The names of a day take the day from the caller, which reads the clock once for the whole call:
// a call that starts at 23:59:59 names all its files with one date.
//
// The combined label saved in the label folder by the download: "etykieta_zbiorcza-<short date>",
// then " (1)", " (2)"…, with the format's extension.
NazwyPliku NazwyEtykietyZbiorczejDoPobrania(const std::string& folderEtykiet,
                                            const std::string& formatEtykiety,
                                            const platform::LocalTime& dzis);
// The combined label written to the temporary folder of a call by the print workflow:
// "etykieta_zbiorcza-<yyyyMMdd> [0].<format>", then " [1]"…
NazwyPliku NazwyEtykietyZbiorczejDoDruku(const std::string& folderTymczasowy,
                                         const std::string& formatEtykiety, const platform::LocalTime& dzis);

// The first of the single label's names at which no file exists yet ("" when `folder` is empty;
// platform::FirstFreeName for the others). Only a look: the workflows write with the names
// themselves, so that two calls never take one name.
std::string UstalNazwePliku(const std::string& folder, const std::string& nazwaKontrahenta,
                            const std::string& nrPaczkiZew, const std::string& nrPaczkiWew,
                            const std::string& formatEtykiety);
// The pickup protocol of today in the label folder (the bare name when the folder is empty).
std::string NazwaProtokoluOdbioru(const std::string& folderEtykiet, const platform::LocalTime& dzis);
// The folder below the temporary folder that holds the print workflow's call folders across
// calls, so that the label files of earlier days can be found and cleared there (_CoreTmpFolder).
inline constexpr const char kCoreTmpFolder[] = "3f6b2c1e-8d4a-4f0b-9c7e-5a1d2e6f8b90";
// The temporary label folder of a call: "<guid>\<idUzytkownika>" below the temporary folder (or
// below `folderNadrzedny` there), created; the temporary folder itself when that cannot be made.
std::string UtworzFolderTymczasowyEtykiet(const std::string& idUzytkownika,
                                          const std::string& folderNadrzedny = {});
// Today as yyyyMMdd.
std::string DzisiejszaData(const platform::LocalTime& dzis);

// Creates or overwrites the file with exactly `plik`; false on any failure, nothing shown.
bool ZapiszPlikEtykiety2(const std::string& nazwaPliku, const Bytes& plik);
// A label as a new file under the first free of `nazwy`, never over another file (another call
// writing into the same folder takes the next name); the name it took, nothing on any failure.
std::optional<std::string> ZapiszPlikEtykiety2(const NazwyPliku& nazwy, const Bytes& plik);
// The same; a failure is thrown as "Błąd zapisywania danych do pliku " + the name it failed at,
// nesting the system's failure as its cause.
std::string ZapiszPlikEtykietyV3(const NazwyPliku& nazwy, const Bytes& plik);

// The label folder to use: `folderPdf` when it exists, else the user's choice, stored as the
// user's "PdfKatalog" when not empty; "" when the user cancelled.
std::string SprawdzDostepnoscFolderu(host::Komunikaty& kom, db::ProcedurySkladowane& proc,
                                     const std::string& folderPdf);

}  // namespace paczki::documents
