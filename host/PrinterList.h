#pragma once
// The installed printers as the host's printer choosers and the library's checks read them, with
// the one failure box they all show when the spooler cannot list them.
#include <optional>
#include <string>
#include <vector>

namespace paczki::host {

// platform::InstalledPrinters; when that fails, nothing, once the system message box
// "Błąd podczas pobierania listy drukarek:\r\n" + the failure's message (caption "Błąd", error
// icon) has been shown and closed.
std::optional<std::vector<std::string>> ZainstalowaneDrukarkiLubKomunikat();

}  // namespace paczki::host
