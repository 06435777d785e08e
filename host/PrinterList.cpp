/*
 * Reads the installed printers and turns a failure into an empty optional, which callers can tell
 * apart from an empty list, meaning no printers.
 */
#include "host/PrinterList.h"

#include <exception>

#include "host/desktop.h"
#include "platform/printers.h"
#include "platform/trace.h"

namespace paczki::host {

std::optional<std::vector<std::string>> ZainstalowaneDrukarkiLubKomunikat() {
  try {
    return platform::InstalledPrinters();
  } catch (const std::exception& e) {
    // Traced first, because the message box blocks until the user closes it.
    PACZKI_TRACE(Error, "the list of installed printers cannot be read: ",
                 platform::trace::Reason(std::current_exception()));
    desktop::SystemMessageBox(std::string("Błąd podczas pobierania listy drukarek:\r\n") + e.what(), "Błąd",
                              desktop::Icon::Error);
    return std::nullopt;
  }
}

}  // namespace paczki::host
