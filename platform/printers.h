#pragma once
// The printers installed on this computer, as the print spooler names them.
#include <string>
#include <vector>

namespace paczki::platform {

// Local printers and the printer connections of the current user, names only, in the order the
// spooler gives them. Nothing is cached: every call asks the spooler again. Throws
// std::runtime_error with the system's message when the enumeration fails.
std::vector<std::string> InstalledPrinters();

// The name of the current user's default printer; "" when there is none.
std::string DefaultPrinter();

}  // namespace paczki::platform
