/*
 * Wraps the platform's printer listing so that a std::exception becomes an error box and nullopt,
 * which callers can tell from an empty list.
 */
#include "host/PrinterList.h"

#include <exception>

#include "host/desktop.h"
#include "platform/printers.h"

namespace paczki::host {

std::optional<std::vector<std::string>> ZainstalowaneDrukarkiLubKomunikat() {
  try {
    return platform::InstalledPrinters();
  } catch (const std::exception& e) {
    desktop::SystemMessageBox(std::string("Błąd podczas pobierania listy drukarek:\r\n") + e.what(), "Błąd",
                              desktop::Icon::Error);
    return std::nullopt;
  }
}

}  // namespace paczki::host
