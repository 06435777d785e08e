#pragma once
// The label download behind the export PaczkiPobierzEtykiete: the labels of the parcels the user
// selected, PDF labels saved in the label folder and offered for opening, ZPL labels sent to the
// thermal printer, or one combined label for a ShipX selection when the company asks for it.
#include <string>

namespace paczki::host {
class AppContext;
}

namespace paczki::documents {

// Downloads the labels of the user's selection. `idUzytkownika` is the export's unconverted
// argument text, which names the temporary label folder of the call. Returns "" or the result of
// thermal printing (the printer is not available); any other failure is shown in the host's
// information box as "Wystąpił błąd:\r\n" and its message, and the result is "". Only a failure
// of that box itself leaves the call, for the call frame to report.
std::string PobierzEtykiete(const host::AppContext& context, const std::string& idUzytkownika);

}  // namespace paczki::documents
