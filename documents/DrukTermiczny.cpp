#include "documents/DrukTermiczny.h"

#include <optional>

#include "db/ProcedurySkladowane.h"
#include "host/AppContext.h"
#include "host/Utils.h"
#include "printing/PrintTools.h"
#include "printing/RawPrinterHelper.h"

namespace paczki::documents {
namespace {

constexpr const char* kDrukarkaTermiczna = "DrukTermEtykPaczek";

}  // namespace

std::string KomunikatDrukarkaNiedostepna(const std::string& drukarka) {
  return "Drukarka wprowadzona w konfiguracji użytkownika [" + drukarka +
         "] nie jest dostępna.\r\nWyczyść nazwę drukarki w konfiguracji i ponownie wywołaj pobranie etykiet "
         "aby "
         "wybrać z listy nową drukarkę";
}

std::string SprawdzDrukarkeTermicznaIDrukuj(const std::vector<std::string>& listaPlikow,
                                            db::ProcedurySkladowane& proc) {
  return DrukujNaDrukarceTermicznej(listaPlikow, proc, proc.PodajParametrUzytkownikaDovo(kDrukarkaTermiczna));
}

std::string SprawdzDrukarkeTermicznaIDrukuj(const std::vector<std::string>& listaPlikow,
                                            const host::AppContext& context) {
  db::ProcedurySkladowane proc(context);
  return SprawdzDrukarkeTermicznaIDrukuj(listaPlikow, proc);
}

std::string DrukujNaDrukarceTermicznej(const std::vector<std::string>& listaPlikow,
                                       db::ProcedurySkladowane& proc, std::string drukarka) {
  if (drukarka.empty()) {
    const std::optional<std::string> wybrana = host::Utils().WybierzDrukarke();
    if (wybrana && !wybrana->empty()) {
      drukarka = *wybrana;
      // Stored before the check: a printer chosen from the list is installed, and the user is not
      // asked again on the next call.
      proc.ZapiszParametrUzytkownikaDovo(kDrukarkaTermiczna, drukarka);
    }
  }
  if (!printing::PrintTools::SprawdzDostepnoscDrukarki(drukarka))
    return KomunikatDrukarkaNiedostepna(drukarka);
  // One job per file, in order. A refused job is not reported and does not stop the next; a file
  // that cannot be read throws and ends the loop, the jobs before it staying queued.
  for (const std::string& plik : listaPlikow)
    static_cast<void>(printing::RawPrinterHelper::SendFileToPrinter(drukarka, plik));
  return "";
}

}  // namespace paczki::documents
