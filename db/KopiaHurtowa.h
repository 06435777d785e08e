#pragma once
// Bulk copy into a table over the driver's bulk-copy interface. Two drivers reach it differently:
// FreeTDS through SQLSetConnectAttr attributes, Microsoft's drivers through bcp_* functions that
// their own library exports. Both fill one table of functions; everything above it is shared.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "db/Odbc.h"

namespace paczki::db::bcp {

struct Funkcje {
  using Init = RETCODE(SQL_API*)(SQLHDBC, const SQLWCHAR* table, const SQLWCHAR* dataFile,
                                 const SQLWCHAR* errorFile, int direction);
  using Bind = RETCODE(SQL_API*)(SQLHDBC, const unsigned char* data, int prefixLength, SQLINTEGER dataLength,
                                 const unsigned char* terminator, int terminatorLength, int type,
                                 int tableColumn);
  using SendRow = RETCODE(SQL_API*)(SQLHDBC);
  using Done = SQLINTEGER(SQL_API*)(SQLHDBC);

  const char* nazwa;  // for messages
  Init init;
  Bind bind;
  SendRow sendrow;
  Done done;
  int typInt;       // the bulk-copy type code of a 4-byte integer
  int typTekstu;    // the type code the texts are bound with
  bool tekstUtf16;  // texts as UTF-16LE (else UTF-8, the FreeTDS connection's client charset)
};

// FreeTDS's interface: attributes 1500-1507 of SQLSetConnectAttrW with pointer values.
const Funkcje& FreeTds();
// Microsoft's bcp_* from the connection's driver library; throws when the library lacks them.
Funkcje Microsoft(const odbc::Connection& c);
// Whether a driver library is one of Microsoft's SQL Server drivers ("msodbcsql18.dll",
// "libmsodbcsql-18.so", "sqlncli11.dll", "SQLSRV32.dll").
bool JestSterownikiemMicrosoft(const std::string& driverFile);
// The table for the connection's driver.
Funkcje Dla(const odbc::Connection& c);

struct Kolumna {
  std::string nazwa;  // the destination column of the same name
  bool liczba;        // int32, else text
};
using Komorka = std::variant<std::monostate, std::int32_t, std::string>;  // monostate: NULL
using Wiersz = std::vector<Komorka>;

// Loads every row into `tabela` ("dbo.AUK_PACZKOMATY") with the columns mapped by name onto the
// destination's columns; all rows go as one batch. Returns the rows the server reports loaded.
// The connection must have been opened for bulk copy. Throws odbc::Error on any failure.
std::int64_t Zaladuj(odbc::Connection& c, const Funkcje& f, const std::string& tabela,
                     const std::vector<Kolumna>& kolumny, const std::vector<Wiersz>& wiersze);

}  // namespace paczki::db::bcp
