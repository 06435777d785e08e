#include "printing/PdfPrinting.h"

#include <exception>
#include <stdexcept>

#include "common/scope_exit.h"
#include "common/text.h"
#include "host/DovoDialogs.h"
#include "platform/files.h"
#include "platform/printers.h"
#include "platform/process.h"
#include "printing/PrintTools.h"
#include "printing/WindowAndProcessTools.h"

namespace paczki::printing {
namespace {

// The look-up is not tied to the reader just started: whichever window bears the title now.
void MinimalizujOknoCzytnika() {
  // Without such a window the look-up gives 0 and nothing is sent; there is no wait or retry here.
  if (const platform::WindowId okno =
          WindowAndProcessTools::ZnajdzOknoPoNazwie(nullptr, PdfPrinting::cAcrobatFullName))
    WindowAndProcessTools::WyslijMsg(okno, WindowAndProcessTools::WM_SYSCOMMAND,
                                     WindowAndProcessTools::SC_MINIMIZE, 0);
}

// The path as the reader, a program of this system, must be given it.
std::vector<std::string> SciezkiSystemowe(const std::vector<std::string>& pliki) {
  std::vector<std::string> out;
  out.reserve(pliki.size());
  for (const std::string& p : pliki) out.push_back(platform::SystemPath(p));
  return out;
}

}  // namespace

std::string PdfPrinting::ZnajdzCzytnik(const KolejnoscKluczy& kolejnosc, const OdczytKlucza& odczyt) {
  for (const char* klucz : kolejnosc) {
    const platform::MachineKey k = odczyt(klucz);
    // Only an absent key moves the search on: if the first is absent and the second exists without
    // a default value, the third is never read.
    if (!k.exists) continue;
    if (!k.defaultValue)
      throw std::runtime_error(std::string("Klucz rejestru HKEY_LOCAL_MACHINE\\") + klucz +
                               " nie ma wartości domyślnej.");
    return *k.defaultValue;
  }
  throw std::runtime_error("Nie zainstalowano programu Adobe Reader.");
}

std::string PdfPrinting::WierszPolecenia(const std::string& program, const std::string& plik,
                                         const std::string& drukarka) {
  std::string p(text::Trim(program));
  if (!(p.starts_with('"') && p.ends_with('"'))) p = '"' + p + '"';
  // Program C:\R\a.exe, file C:\x.pdf and printer Z give "C:\R\a.exe"  /n /t "C:\x.pdf" "Z" with
  // two blanks before /n. An empty printer still yields "", so the argument keeps its place.
  return p + " " + " /n /t \"" + plik + "\" \"" + drukarka + "\" ";
}

bool PdfPrinting::MoznaPrzekazacCzytnikowi(std::string_view nazwa) {
  // An empty name passes both tests, which lets "" through as a printer.
  return nazwa.find('"') == std::string_view::npos && !nazwa.ends_with('\\');
}

void PdfPrinting::SprawdzArgumentyCzytnika(const std::vector<std::string>& pliki,
                                           const std::string& drukarka) {
  static const char kDlaczego[] =
      " zawiera cudzysłów albo kończy się ukośnikiem odwrotnym, więc nie można jej przekazać programowi "
      "Adobe Reader.";
  for (const std::string& plik : pliki) {
    if (!MoznaPrzekazacCzytnikowi(plik))
      throw std::invalid_argument("Ścieżka pliku PDF [" + plik + "]" + kDlaczego);
  }
  if (!MoznaPrzekazacCzytnikowi(drukarka))
    throw std::invalid_argument("Nazwa drukarki [" + drukarka + "]" + kDlaczego);
}

bool PdfPrinting::PrintPDFs(const std::vector<std::string>& listaPlikow,
                            const std::optional<std::string>& printerName) {
  // The printer comes from the database: a name that would split the command line into other
  // arguments is refused before a window opens or a reader starts.
  const std::vector<std::string> pliki = SciezkiSystemowe(listaPlikow);
  SprawdzArgumentyCzytnika(pliki, printerName.value_or(""));

  host::DovoDialogs::fmProgress postep;
  // The progress window is closed and disposed however the printing ends.
  const ScopeExit zamknij([&postep] {
    postep.Close();
    postep.Dispose();
  });
  try {
    const std::string program = ZnajdzCzytnik(KolejnoscPrintPDFs, &platform::ReadMachineKeyDefault);
    // Nothing is not "": it goes through the check and is never installed.
    if (!printerName || !printerName->empty()) {
      if (!PrintTools::SprawdzDostepnoscDrukarki(printerName))
        throw std::runtime_error("Drukarka " + printerName.value_or("") + " nie jest dostępna");
    }
    postep.Reset(static_cast<int>(pliki.size()));
    postep.Show();
    std::vector<platform::StartedProcess> czytniki;
    for (const std::string& plik : pliki) {
      postep.Tick();
      czytniki.push_back(platform::StartProcess(WierszPolecenia(program, plik, printerName.value_or(""))));
      MinimalizujOknoCzytnika();
      MinimalizujOknoCzytnika();
    }
    // Neither waited for nor ended: each reader is asked to close and released.
    for (const platform::StartedProcess& czytnik : czytniki) {
      if (!czytnik.HasExited()) czytnik.RequestCloseMainWindow();
    }
    postep.Close();
  } catch (...) {
    std::throw_with_nested(std::runtime_error("Błąd drukowania pliku PDF"));
  }
  return true;
}

bool PdfPrinting::PrintPDF(const std::string& fileName, const std::optional<std::string>& printerName) {
  const std::string program = ZnajdzCzytnik(KolejnoscPrintPDF, &platform::ReadMachineKeyDefault);
  // Only a missing name selects the default printer; "" is passed on as it is.
  const std::string drukarka = printerName ? *printerName : platform::DefaultPrinter();
  const std::string plik = platform::SystemPath(fileName);
  // The reader was looked up first here, so a missing reader is reported ahead of a bad name.
  SprawdzArgumentyCzytnika({plik}, drukarka);
  static_cast<void>(platform::StartProcess(WierszPolecenia(program, plik, drukarka)));
  return true;
}

}  // namespace paczki::printing
