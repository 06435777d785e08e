/*
 * Checks a printer name against a freshly fetched list; a failed listing becomes an empty one, so
 * no name matches.
 */
#include "printing/PrintTools.h"

#include <algorithm>

#include "host/PrinterList.h"

namespace paczki::printing {

std::vector<std::string> PrintTools::ListaDostepnychDrukarek() {
  return host::ZainstalowaneDrukarkiLubKomunikat().value_or(std::vector<std::string>{});
}

bool PrintTools::SprawdzDostepnoscDrukarki(const std::optional<std::string>& _printerName) {
  // Listed before the name is tested, so even a missing name can bring up the error box.
  const std::vector<std::string> printers = ListaDostepnychDrukarek();
  if (!_printerName) return false;
  return std::find(printers.begin(), printers.end(), *_printerName) != printers.end();
}

}  // namespace paczki::printing
