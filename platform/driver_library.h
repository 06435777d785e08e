#pragma once
// Functions that an ODBC driver exports beside the ODBC API (Microsoft's drivers export bcp_*),
// looked up in the driver library that the driver manager has already loaded.
#include <string>

namespace paczki::platform {

// The address of `symbol` in the loaded library `driverFile` (the file name SQL_DRIVER_NAME gives);
// nullptr when the library is not loaded or lacks the symbol. Loads nothing.
void* FindDriverSymbol(const std::string& driverFile, const char* symbol);

}  // namespace paczki::platform
