#pragma once
// The ODBC headers and the checked call helper, for db/'s own files only: what includes db/Odbc.h
// sees neither <windows.h> nor the ODBC declarations.
#include "db/Odbc.h"
#include "odbc_api.h"  // the platform folder's ODBC headers

namespace paczki::db::odbc {

// Every ODBC call goes through here: a failure (SQL_ERROR, SQL_INVALID_HANDLE) throws Error with the
// handle's diagnostics. SQL_SUCCESS_WITH_INFO and SQL_NO_DATA are returned to the caller.
SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call);

// One checked call, the function named once: PACZKI_ODBC(SQL_HANDLE_STMT, h, SQLFetch, h) calls
// SQLFetch(h) and checks it with the diagnostics of h under the name "SQLFetch".
#define PACZKI_ODBC(handleType, handle, function, ...) \
  ::paczki::db::odbc::Check(function(__VA_ARGS__), handleType, handle, #function)

}  // namespace paczki::db::odbc
