#pragma once
// Libraries whose functions the bulk copy calls beside the ODBC API: the driver's own library
// (Microsoft's drivers export bcp_*), which the driver manager has already loaded, or a companion
// library of the system (the legacy "SQL Server" driver's bcp_* live in odbcbcp.dll).
#include <memory>
#include <string>

namespace paczki::platform {

// Keeps `file` loaded for as long as the returned owner lives; nullptr when it cannot be had. A
// library the process has loaded already is taken by the name it was loaded under; one that is not
// loaded yet is loaded only when `file` is a bare name, and then only from the system folder
// (Windows), never from the current or the program's folder.
std::shared_ptr<void> OpenDriverLibrary(const std::string& file);

// The address of `symbol` in a library from OpenDriverLibrary; nullptr when it lacks the symbol.
void* DriverLibrarySymbol(const std::shared_ptr<void>& library, const char* symbol);

}  // namespace paczki::platform
