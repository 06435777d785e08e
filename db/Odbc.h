#pragma once
// The ODBC layer under the gateway: owned handles, one checked call helper, typed parameters sent
// through sp_executesql, outputs read whole. Wide (W) entry points only: under Wine the ANSI ones
// of odbc32 are stubs.
//
// The ODBC headers (and on Windows <windows.h>, which they need) stay inside db/: handles are
// opaque here, and the checked call helper lives in db/OdbcApi.h for db/'s own files.
#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/bytes.h"
#include "platform/handle.h"

namespace paczki::db::odbc {

// A failed ODBC call. what() is the server's or the client's own text with the driver's bracketed
// prefixes removed ("[FreeTDS][SQL Server]"); several diagnostic records are joined by "\r\n".
class Error : public std::runtime_error {
 public:
  Error(std::string message, std::string sqlstate, std::int32_t native, std::string call)
      : std::runtime_error(std::move(message)),
        sqlstate_(std::move(sqlstate)),
        native_(native),
        call_(std::move(call)) {}
  const std::string& SqlState() const { return sqlstate_; }
  std::int32_t NativeError() const { return native_; }
  const std::string& Call() const { return call_; }  // the ODBC function that failed

 private:
  std::string sqlstate_;
  std::int32_t native_;
  std::string call_;
};

// A caught failure as a trace line tells it: an Error with its SQLSTATE, the server's number and the
// ODBC call ("SQLSTATE 42000, error 50000, SQLExecDirectW: <the server's text>"), any other in full
// (platform::trace::Reason).
std::string ReasonForTrace(const std::exception_ptr& failure);

// "[FreeTDS][SQL Server]Login failed" -> "Login failed".
std::string StripDriverPrefixes(std::string_view message);

// An ODBC handle as the public interface carries it (SQLHANDLE is void* in both header sets).
using RawHandle = void*;
// The handle kinds' SQL_HANDLE_* values (Odbc.cpp checks them against the headers).
enum class HandleKind : std::int16_t { Env = 1, Dbc = 2, Stmt = 3 };
void FreeHandle(HandleKind kind, RawHandle h) noexcept;  // SQLFreeHandle

template <HandleKind Kind>
void FreeHandleOf(RawHandle h) noexcept {
  FreeHandle(Kind, h);
}
template <HandleKind Kind>
using Handle = platform::UniqueAny<RawHandle, &FreeHandleOf<Kind>>;
// A connection's session: disconnected before its handle is freed.
void Disconnect(RawHandle dbc) noexcept;  // SQLDisconnect
using Session = platform::UniqueAny<RawHandle, &Disconnect>;

// SQL Server types that the gateway's parameters are declared with.
enum class SqlType { Int, Char, VarChar, VarCharMax, VarBinaryMax };

using Value = std::variant<std::monostate, std::int32_t, std::string, Bytes>;  // monostate: NULL

struct Param {
  std::string name;  // "@id_firmy"
  SqlType type;
  std::size_t size = 0;  // characters for char and varchar(n); unused for int and the max types
  bool output = false;
  Value value;  // inputs only

  static Param Int(std::string name, std::int32_t v) { return {std::move(name), SqlType::Int, 0, false, v}; }
  static Param VarChar(std::string name, std::size_t size, std::string v) {
    return {std::move(name), SqlType::VarChar, size, false, std::move(v)};
  }
  static Param Char(std::string name, std::size_t size, std::string v) {
    return {std::move(name), SqlType::Char, size, false, std::move(v)};
  }
  static Param Output(std::string name, SqlType type, std::size_t size = 0) {
    return {std::move(name), type, size, true, std::monostate{}};
  }
};

// "int", "varchar(30)", "char(1)", "varchar(max)", "varbinary(max)".
std::string Declaration(const Param& p);

// The statement that ends a transaction left open on a connection. Sent as a statement, every driver
// passes it on as it is; a driver's own rollback request would not do: in autocommit mode
// Microsoft's drivers send none, and they commit what is open when autocommit is turned on.
inline constexpr const char* kEndLeftTransaction = "IF @@TRANCOUNT > 0 ROLLBACK";

class Statement;

// One connection of the library's own environment. The library sets no attribute of the process or
// of an environment beyond the ODBC version it speaks.
class Connection {
 public:
  struct Options {
    std::int32_t loginTimeoutSeconds = 15;
    bool bulkCopy = false;  // the driver's bulk copy, switched on before connecting
  };
  // Connects with a connection string already in the driver's form.
  Connection(const std::string& odbcConnectionString, Options options);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  RawHandle Dbc() const { return dbc_.get(); }
  // The driver's file name as the driver manager loaded it ("libtdsodbc.so", "msodbcsql18.dll").
  std::string DriverFile() const;

  bool Autocommit() const;
  void SetAutocommit(bool on);
  void Commit();
  void Rollback() noexcept;  // for unwinding: a failure to roll back leaves it to the server

  // Makes the connection what a new one is, for the next user: a transaction of the connection's
  // own (autocommit off) rolled back and then autocommit turned on, in this order (Microsoft's
  // drivers commit on that switch); then, unless nothing run since the connection was last made so
  // can have left a transaction open (ExecuteProcedure), kEndLeftTransaction. Throws Error when it
  // cannot: the connection is then for closing.
  void EndLeftWork(std::int32_t timeoutSeconds);
  // Sends kEndLeftTransaction whatever ran before: one round trip that proves the server still
  // holds the connection. Throws Error when it does not.
  void Probe(std::int32_t timeoutSeconds);
  // Whether the driver holds the connection for lost (SQL_ATTR_CONNECTION_DEAD), without a request
  // of its own: it knows of a failure it met; a driver that watches its socket also of a drop.
  bool Dead() const noexcept;

 private:
  friend class Statement;

  Handle<HandleKind::Env> env_;
  Handle<HandleKind::Dbc> dbc_;
  Session session_;  // goes first: disconnected before dbc_ is freed
  // Whether something run since the connection was last made new may have left a transaction open,
  // and the statement whose batch ends with kEndLeftTransaction, until its results are read to the
  // end (which clears it).
  bool leftOpenPossible_ = false;
  const Statement* endingStatement_ = nullptr;
};

// A transaction that rolls back unless Commit() ran; autocommit is off for its lifetime.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

class Statement {
 public:
  // No time-out leaves the driver's default.
  Statement(Connection& c, std::optional<std::int32_t> timeoutSeconds);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Text with @name parameters: one {call sp_executesql(?, ?, ...)} with the statement, the
  // definitions of the inputs and their values in order. Without parameters a plain batch.
  // Output parameters are not allowed here (see CallProcedure).
  void Execute(const std::string& sql, const std::vector<Param>& inputs);
  // The same for a text that runs a procedure, which may return with a transaction open: outside
  // a transaction of the connection's own the batch ends with kEndLeftTransaction, so that it ends
  // what the procedure left open itself, and once its results are read to the end without a failure
  // (NextResult, Drain) the connection needs nothing more before its next user.
  void ExecuteProcedure(const std::string& sql, const std::vector<Param>& inputs);

  // What the driver describes of a result column (1-based).
  struct ColumnDescription {
    enum class Kind { Other, Text, UnicodeText };  // char/varchar/text; nchar/nvarchar/ntext
    std::string name;
    Kind kind = Kind::Other;
    std::size_t size = 0;  // characters for the texts; 0 when unbounded (the max types)
  };
  int ColumnCount();
  ColumnDescription DescribeColumn(int column);
  std::string ColumnName(int column) { return DescribeColumn(column).name; }
  bool Fetch();
  bool NextResult();
  // Moves to the first result, from the current one on, that has columns (a row count before it
  // carries none); false when no result has.
  bool ToResultWithColumns();
  // Reads to the end of every result, so that errors raised late by a procedure are seen.
  void Drain();
  // Cells of the current row, read whole in chunks; nothing for NULL.
  std::optional<std::string> Text(int column);
  std::optional<Bytes> Binary(int column);

 private:
  // UTF-16 units of a text cell that one read takes.
  static constexpr std::size_t kTextUnitsPerRead = 16383;

  RawHandle StatementHandle() const { return stmt_.get(); }
  void Send(const std::string& sql, const std::vector<Param>& inputs);
  Connection& connection_;
  Handle<HandleKind::Stmt> stmt_;
  std::u16string textBuffer_;  // the text reads' buffer, kept from cell to cell
};

// One value of a procedure's output parameter: text or bytes as its type gives, nothing for NULL.
using OutputValue = std::optional<std::variant<std::string, Bytes>>;

// Runs `EXEC proc @a = @a, ..., @o = @o OUTPUT` with the inputs as sp_executesql parameters and the
// outputs as DECLAREd locals of their exact types, selected back after the call: outputs of any
// size arrive whole. Returns the outputs in the order of the parameters. The batch ends what the
// procedure left open (Statement::ExecuteProcedure).
std::vector<OutputValue> CallProcedure(Connection& c, std::optional<std::int32_t> timeoutSeconds,
                                       const std::string& procedure, const std::vector<Param>& params);

// The first column of the first row of the first result; nothing for NULL or no row.
std::optional<std::string> Scalar(Connection& c, std::optional<std::int32_t> timeoutSeconds,
                                  const std::string& sql, const std::vector<Param>& inputs);

// Names of the installed drivers, from the driver manager; empty when it cannot list them.
std::vector<std::string> InstalledDrivers();

}  // namespace paczki::db::odbc
