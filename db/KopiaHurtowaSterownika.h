#pragma once
// The drivers' bulk-copy interfaces, for db/'s own files. Two drivers reach it differently: FreeTDS
// through SQLSetConnectAttr attributes, Microsoft's drivers through bcp_* functions that their own
// library exports. Both fill one table of functions; everything above it is shared.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/KopiaHurtowa.h"
#include "db/OdbcApi.h"
#include "db/Sterownik.h"

namespace paczki::db::bcp {

// One driver's bulk-copy functions and type codes.
struct FunkcjeKopiiHurtowej {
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
  std::shared_ptr<void> biblioteka;  // keeps the library of the functions above loaded
};

// FreeTDS's interface: attributes 1500-1507 of SQLSetConnectAttrW with pointer values.
const FunkcjeKopiiHurtowej& FreeTds();
// Microsoft's bcp_* from the connection's driver's bulk-copy library (the driver's own, or odbcbcp.dll for
// the legacy "SQL Server" driver); throws when the library cannot be had or lacks them.
FunkcjeKopiiHurtowej Microsoft(const odbc::Connection& c);
// The functions of the driver the connection was opened through.
FunkcjeKopiiHurtowej FunkcjeKopiiSterownika(const odbc::Connection& c, Sterownik::Rodzaj rodzaj);

// The bytes a text goes to the driver as: UTF-16LE as text::Utf8ToUtf16 converts it (malformed bytes
// as U+FFFD), or the UTF-8 as it stands. ZapiszTekst writes them at `out` (BajtyTekstu(s, utf16)
// bytes, no copy of the text in between) and returns their number.
std::size_t BajtyTekstu(std::string_view s, bool utf16);
std::size_t ZapiszTekst(std::string_view s, bool utf16, unsigned char* out);

// Loads every row into `tabela` ("dbo.AUK_PACZKOMATY") with the columns mapped by name onto the
// destination's columns; all rows go as one batch. Returns the rows the server reports loaded.
// Every request of the load waits at most `czasSekund` for the server. The connection must have
// been opened for bulk copy. Throws odbc::Error on any failure.
std::int64_t Zaladuj(odbc::Connection& c, const FunkcjeKopiiHurtowej& f, const std::string& tabela,
                     const std::vector<Kolumna>& kolumny, const ZrodloWierszy& wiersze,
                     std::int32_t czasSekund);

}  // namespace paczki::db::bcp
