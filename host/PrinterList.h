#pragma once
// The installed printers as the host's screens and the library's checks read them, with the one
// failure box both show when the spooler cannot list them.
#include <optional>
#include <string>
#include <vector>

namespace paczki::host {

// The text of the failure box: "Błąd podczas pobierania listy drukarek:\r\n" and the failure's
// message; its caption is "Błąd", with the error icon.
std::string KomunikatBleduListyDrukarek(const std::string& message);

// platform::InstalledPrinters, or nothing once the failure box has been shown and closed.
std::optional<std::vector<std::string>> ZainstalowaneDrukarkiLubKomunikat();

}  // namespace paczki::host
