// A small client over the real unixODBC + FreeTDS stack, so the server is tested through the
// driver the library uses, with the wide (W) calls the library makes.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace odbc_test {

std::u16string widen(const std::string& utf8);
std::string narrow(const std::u16string& utf16);

struct Diag {
  std::string state;
  int native = 0;
  std::string message;
};

struct Param {
  enum Kind { Int, Text, Binary } kind = Int;
  SQLSMALLINT io = SQL_PARAM_INPUT;
  SQLSMALLINT sql_type = SQL_INTEGER;
  SQLULEN size = 0;
  std::optional<std::string> value;  // digits, UTF-8 text or raw bytes; nullopt for NULL
  // working storage
  std::vector<char> buf;
  SQLLEN ind = 0;

  static Param integer(std::optional<int> v) {
    Param p;
    p.value = v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
    return p;
  }
  static Param varchar(std::optional<std::string> v, SQLULEN size, SQLSMALLINT io = SQL_PARAM_INPUT) {
    Param p;
    p.kind = Text;
    p.sql_type = SQL_VARCHAR;
    p.size = size;
    p.value = std::move(v);
    p.io = io;
    return p;
  }
  static Param character(std::optional<std::string> v, SQLULEN size) {
    Param p = varchar(std::move(v), size);
    p.sql_type = SQL_CHAR;
    return p;
  }
  static Param long_text(std::optional<std::string> v, SQLSMALLINT io = SQL_PARAM_INPUT) {
    Param p = varchar(std::move(v), 0, io);
    p.sql_type = SQL_WLONGVARCHAR;
    return p;
  }
  static Param long_binary(std::optional<std::string> v, SQLSMALLINT io = SQL_PARAM_INPUT) {
    Param p;
    p.kind = Binary;
    p.sql_type = SQL_LONGVARBINARY;
    p.value = std::move(v);
    p.io = io;
    return p;
  }
};

using Row = std::vector<std::optional<std::string>>;

struct Result {
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<Row> rows;  // of the first result set
  std::vector<std::string> columns;
  std::vector<Diag> diags;
  SQLLEN row_count = -1;
  bool ok() const { return SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA; }
  std::string error() const { return diags.empty() ? "" : diags[0].message; }
  int native() const { return diags.empty() ? 0 : diags[0].native; }
};

class Connection {
 public:
  // Throws with the driver's diagnostics when the connection fails.
  explicit Connection(const std::string& connection_string, bool bulk_copy = false);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result run(const std::string& sql, std::vector<Param>& params);
  Result run(const std::string& sql) {
    std::vector<Param> none;
    return run(sql, none);
  }
  // Runs a statement and closes its cursor after the first row, which makes the driver cancel.
  Result first_row_then_close(const std::string& sql);
  void autocommit(bool on);
  void query_timeout(SQLULEN seconds) { timeout_ = seconds; }
  void end_transaction(bool commit);
  SQLHDBC handle() const { return dbc_; }

  static std::vector<Diag> diagnostics(SQLSMALLINT type, SQLHANDLE h);

 private:
  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  SQLULEN timeout_ = 0;
};

// Convenience for `{call sp_executesql(?, ?, ...)}` with the statement and definitions bound as
// wide long text, the way the gateway calls text commands.
Result executesql(Connection& c, const std::string& statement, const std::string& definitions,
                  std::vector<Param> values);

}  // namespace odbc_test
