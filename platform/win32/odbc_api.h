#pragma once
// The ODBC headers of the Windows SDK need the Windows types first.
#include <windows.h>

#include <sql.h>
#include <sqlext.h>
