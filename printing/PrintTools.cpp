#include "printing/PrintTools.h"

#include <algorithm>

#include "host/PrinterList.h"

namespace paczki::printing {

std::vector<std::string> PrintTools::ListaDostepnychDrukarek() {
  return host::ZainstalowaneDrukarkiLubKomunikat().value_or(std::vector<std::string>{});
}

bool PrintTools::SprawdzDostepnoscDrukarki(const std::optional<std::string>& _printerName) {
  const std::vector<std::string> drukarki = ListaDostepnychDrukarek();
  if (!_printerName) return false;
  return std::find(drukarki.begin(), drukarki.end(), *_printerName) != drukarki.end();
}

}  // namespace paczki::printing
