#pragma once
// The drivers' bulk-copy interfaces, for db/'s own files. Two drivers reach it differently: FreeTDS
// through SQLSetConnectAttr attributes, Microsoft's drivers through bcp_* functions that their own
// library exports. Both fill one table of functions; everything above it is shared.
#include <cstddef>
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

// The fitting for a destination column as the driver describes it, with the code page of its
// collation (0 when it has none or it is not known: the characters then go as they stand).
Dopasowanie DopasowanieKolumny(const odbc::Statement::ColumnDescription& kolumna, int stronaKodowa);

// The bytes a fitted text goes to the driver as: UTF-16LE, or UTF-8 (FreeTDS's client charset).
// ZapiszTekst writes them at `out` (BajtyTekstu(s, d, utf16) bytes, no copy of the text in between)
// and returns their number; NajwiecejBajtow bounds that for every text, SIZE_MAX without a width.
std::size_t BajtyTekstu(std::string_view s, const Dopasowanie& d, bool utf16);
std::size_t ZapiszTekst(std::string_view s, const Dopasowanie& d, bool utf16, unsigned char* out);
std::size_t NajwiecejBajtow(const Dopasowanie& d, bool utf16);

// A load's destination: for each of the load's columns, in their order, the place of the destination
// column it is bound to (from 1) and how its texts are fitted there.
struct Cel {
  std::vector<int> kolumny;
  std::vector<Dopasowanie> dopasowania;
};
// Learns `tabela`'s columns for `kolumny`, mapped by name (the widths from the destination's
// metadata, the code pages from its columns' collations). Every request waits at most `czasSekund`
// for the server, and so do the bcp steps that follow on the connection (FreeTDS keeps the time-out of
// a connection's last statement for them). Throws odbc::Error, also for a column the table lacks.
Cel PoznajCel(odbc::Connection& c, const std::string& tabela, const std::vector<Kolumna>& kolumny,
              std::int32_t czasSekund);

// Loads every row into `tabela` ("dbo.AUK_PACZKOMATY") as `cel` maps and fits its columns (PoznajCel,
// just before on the same connection); all rows go as one batch. Returns the rows the server reports
// loaded. The connection must have been opened for bulk copy. Throws odbc::Error on any failure.
std::int64_t Zaladuj(odbc::Connection& c, const FunkcjeKopiiHurtowej& f, const std::string& tabela,
                     const std::vector<Kolumna>& kolumny, const Cel& cel, const ZrodloWierszy& wiersze);

}  // namespace paczki::db::bcp
