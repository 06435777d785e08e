#pragma once
// Thermal label printing: ZPL label files sent unchanged to the user's thermal printer, one raw
// print job per file, after making sure the printer is set and installed.
#include <string>
#include <vector>

namespace paczki::host {
class AppContext;
}
namespace paczki::db {
class ProcedurySkladowane;
}

namespace paczki::documents {

// "Drukarka wprowadzona w konfiguracji użytkownika [<name>] nie jest dostępna.\r\n..." for `drukarka`.
std::string KomunikatDrukarkaNiedostepna(const std::string& drukarka);

// Reads the user's "DrukTermEtykPaczek" through the call's gateway, then prints as
// DrukujNaDrukarceTermicznej. "" once the files were handed to the spooler, or the not-available
// message. A file that cannot be read throws (the platform's message) and ends the loop.
std::string SprawdzDrukarkeTermicznaIDrukuj(const std::vector<std::string>& listaPlikow,
                                            db::ProcedurySkladowane& proc);
// The same through a gateway of its own on `context`, for a caller without one.
std::string SprawdzDrukarkeTermicznaIDrukuj(const std::vector<std::string>& listaPlikow,
                                            const host::AppContext& context);

// The printing steps with the printer already read: an empty `drukarka` lets the user choose one
// (a non-empty choice is stored as "DrukTermEtykPaczek"), a printer that is not installed under
// exactly that name gives the not-available message, else every file goes in order as its own
// raw job; a refused job does not stop the next. Returns "" or the message.
std::string DrukujNaDrukarceTermicznej(const std::vector<std::string>& listaPlikow,
                                       db::ProcedurySkladowane& proc, std::string drukarka);

}  // namespace paczki::documents
