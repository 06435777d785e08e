#pragma once
// PDF files printed by the installed Adobe reader: the reader is found through the registry and
// started once per file with its print option, naming the file and the printer. The library does
// not render PDF itself and does not wait for the reader, which prints after the call returns.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace paczki::printing {

class PdfPrinting {
 public:
  PdfPrinting() = delete;

  // Keys below HKEY_LOCAL_MACHINE whose default value names the reader.
  static constexpr const char cAppKey00[] =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroRd32.exe";
  static constexpr const char cAppKey02[] =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Acrobat.exe";
  static constexpr const char cAppKey01[] = "SOFTWARE\\Classes\\acrobat\\shell\\open\\command";
  // The title of the reader's window, which is minimised after each start.
  static constexpr const char cAcrobatFullName[] = "Adobe Acrobat Reader DC";

  // Prints every file, in order, on `printerName` through the reader, preferring Acrobat Reader,
  // with the host's progress window up meanwhile. A non-empty name (and nothing) must be an
  // installed printer; "" hands the reader an empty printer argument. Returns true. A file or
  // printer name that cannot go onto the reader's command line is refused before anything else,
  // with its own message; every later failure is thrown as "Błąd drukowania pliku PDF" nesting
  // its cause. Readers already started keep running.
  static bool PrintPDFs(const std::vector<std::string>& listaPlikow,
                        const std::optional<std::string>& printerName = std::string());
  // Prints one file through the reader, preferring full Acrobat; nothing for `printerName` is the
  // user's default printer, and the printer is not checked. Returns true; failures go through as
  // they are.
  static bool PrintPDF(const std::string& fileName, const std::optional<std::string>& printerName);

  // The rules behind them.

  using KolejnoscKluczy = std::array<const char*, 3>;
  static constexpr KolejnoscKluczy KolejnoscPrintPDFs{cAppKey00, cAppKey02, cAppKey01};
  static constexpr KolejnoscKluczy KolejnoscPrintPDF{cAppKey02, cAppKey00, cAppKey01};
  using OdczytKlucza = std::function<platform::MachineKey(const std::string&)>;
  // The default value of the first key of `kolejnosc` that exists, taken as it is. Throws "Nie
  // zainstalowano programu Adobe Reader." when none exists, and when the first that exists has
  // no default value.
  static std::string ZnajdzCzytnik(const KolejnoscKluczy& kolejnosc, const OdczytKlucza& odczyt);
  // The reader's command line: the program path trimmed and put between double quotes unless it
  // already begins and ends with one, a blank, then " /n /t \"<plik>\" \"<drukarka>\" ".
  static std::string WierszPolecenia(const std::string& program, const std::string& plik,
                                     const std::string& drukarka);
  // Whether `nazwa` between double quotes reaches the reader as one argument, unchanged: it
  // holds no double quote and does not end with a backslash (which would make the closing quote
  // a literal one).
  static bool MoznaPrzekazacCzytnikowi(std::string_view nazwa);
  // Throws std::invalid_argument with a Polish message naming the first file or the printer that
  // MoznaPrzekazacCzytnikowi refuses.
  static void SprawdzArgumentyCzytnika(const std::vector<std::string>& pliki, const std::string& drukarka);
};

}  // namespace paczki::printing
