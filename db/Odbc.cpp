/*
 * Opens ODBC connections to SQL Server, runs text commands and procedures on them, and hands
 * results back as UTF-8 text or raw bytes. Text is converted to UTF-16 on the way in and back on
 * the way out; a failed checked call becomes an Error carrying the driver's own diagnostics. A
 * command with inputs travels as a call of sp_executesql, whose buffers must stay in place until
 * the send returns. Statements share two fields of their Connection that record whether a
 * transaction may still be open on the server. Only reading a procedure's batch to its end, or a
 * completed Probe, clears that mark, so callers drain their results before EndLeftWork decides
 * whether another round trip is needed.
 */
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "db/OdbcApi.h"

#include "common/text.h"
#include "platform/trace.h"

namespace paczki::db::odbc {
namespace {

// SQLWCHAR is UTF-16 on both systems (unsigned short in unixODBC, wchar_t in the Windows SDK).
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
// The public header names these types without the ODBC headers, so the casts between the two sides
// hold only while these checks pass.
static_assert(std::is_same_v<SQLHANDLE, RawHandle>);
static_assert(static_cast<SQLSMALLINT>(HandleKind::Env) == SQL_HANDLE_ENV);
static_assert(static_cast<SQLSMALLINT>(HandleKind::Dbc) == SQL_HANDLE_DBC);
static_assert(static_cast<SQLSMALLINT>(HandleKind::Stmt) == SQL_HANDLE_STMT);

SQLWCHAR* AsSqlWchar(std::u16string& s) {
  return reinterpret_cast<SQLWCHAR*>(s.data());
}
std::u16string Wide(std::string_view utf8) {
  return text::Utf8ToUtf16(utf8);
}
std::string Narrow(const SQLWCHAR* w, std::size_t n) {
  return text::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(w), n));
}

// Column sizes and buffer lengths travel as SQLULEN/SQLLEN, whose width differs between the builds.
SQLLEN Utf16ByteLength(const std::u16string& s) {
  // Counts bytes, not characters, and leaves out the terminator: a text of 3 units gives 6.
  return static_cast<SQLLEN>(s.size() * sizeof(char16_t));
}

// Gathers the diagnostic records of a handle into one Error. The SQLSTATE and native number come
// from record 1 alone, while the texts of all records are joined. With a null handle, as when the
// environment itself could not be allocated, the loop never runs and the general message at the
// end is used.
[[noreturn]] void ThrowDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
  std::string message, first;
  std::string sqlstate;
  std::int32_t native = 0;
  for (SQLSMALLINT rec = 1; handle != SQL_NULL_HANDLE; ++rec) {
    SQLWCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    std::u16string buf(1024, u'\0');
    SQLSMALLINT len = 0;
    SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, state, &nativeError, AsSqlWchar(buf),
                                  static_cast<SQLSMALLINT>(buf.size()), &len);
    // The length reported is that of the full message, so a text of 1500 units is read again into
    // 1501, one more for the terminator. The same record number may be asked for repeatedly.
    if (rc == SQL_SUCCESS_WITH_INFO && len >= static_cast<SQLSMALLINT>(buf.size())) {
      buf.assign(static_cast<std::size_t>(len) + 1, u'\0');
      rc = SQLGetDiagRecW(handleType, handle, rec, state, &nativeError, AsSqlWchar(buf),
                          static_cast<SQLSMALLINT>(buf.size()), &len);
    }
    if (!SQL_SUCCEEDED(rc)) break;
    const std::string text = StripDriverPrefixes(
        Narrow(AsSqlWchar(buf), std::min<std::size_t>(static_cast<std::size_t>(len), buf.size())));
    if (rec == 1) {
      sqlstate = Narrow(state, 5);
      native = static_cast<std::int32_t>(nativeError);
    }
    // Skips a text already contained in what was gathered, so a message that is repeated across
    // records appears once.
    if (text.empty() || message.find(text) != std::string::npos) continue;
    if (!message.empty()) message += "\r\n";
    message += text;
  }
  if (message.empty()) message = std::string("Błąd sterownika ODBC w ") + call + ".";
  throw Error(std::move(message), std::move(sqlstate), native, call);
}

}  // namespace

// The return code is dropped because this runs while handles are being released, where nothing
// could act on it.
void FreeHandle(HandleKind kind, RawHandle h) noexcept {
  SQLFreeHandle(static_cast<SQLSMALLINT>(kind), h);
}

// The exception must be rethrown to find its type, so the pointer must hold one: rethrowing a null
// exception_ptr is undefined.
std::string ReasonForTrace(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const Error& e) {
    return platform::trace::Text("SQLSTATE ", e.SqlState(), ", error ", e.NativeError(), ", ", e.Call(), ": ",
                                 e.what());
  } catch (...) {
    return platform::trace::Reason(failure);
  }
}

// Removes bracketed groups only from the front, one per pass. Brackets later in the text stay, and
// an opening bracket with no closing one ends the loop with the rest kept.
std::string StripDriverPrefixes(std::string_view message) {
  while (!message.empty() && message.front() == '[') {
    const std::size_t close = message.find(']');
    if (close == std::string_view::npos) break;
    message.remove_prefix(close + 1);
  }
  return std::string(text::Trim(message));
}

SQLRETURN Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* call) {
  // SQL_NO_DATA is an answer and not a failure: it marks the end of rows, results or cell data,
  // and an UPDATE or DELETE that touched no row. Any other code than these three throws, so
  // callers need to tell only these apart.
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) return rc;
  // Handled apart because an invalid handle has no diagnostic records to read.
  if (rc == SQL_INVALID_HANDLE)
    throw Error(std::string("Nieprawidłowy uchwyt ODBC w ") + call + ".", "HY000", 0, call);
  ThrowDiagnostics(handleType, handle, call);
}

// Serves both the sp_executesql definitions and the DECLARE of output locals. SQL Server takes a
// size from 1 to 8000 for char(n) and varchar(n), so a Param of these types needs its size set.
std::string Declaration(const Param& p) {
  switch (p.type) {
    case SqlType::Int:
      return "int";
    case SqlType::Char:
      return "char(" + std::to_string(p.size) + ")";
    case SqlType::VarChar:
      return "varchar(" + std::to_string(p.size) + ")";
    case SqlType::VarCharMax:
      return "varchar(max)";
    case SqlType::VarBinaryMax:
      return "varbinary(max)";
  }
  return {};
}

// ---- Connection

namespace {

constexpr SQLINTEGER kCoptSsBcp = 1219;  // SQL_COPT_SS_BCP
constexpr SQLULEN kBcpOn = 1;

}  // namespace

void Disconnect(RawHandle dbc) noexcept {
  SQLDisconnect(dbc);
}

// The order matters: the ODBC version must be set before a connection handle can be allocated, and
// the login time-out must be in place before connecting. If a step throws, the handles obtained so
// far are released by their members.
Connection::Connection(const std::string& odbcConnectionString, Options options) {
  PACZKI_ODBC(SQL_HANDLE_ENV, SQL_NULL_HANDLE, SQLAllocHandle, SQL_HANDLE_ENV, SQL_NULL_HANDLE, env_.put());
  PACZKI_ODBC(SQL_HANDLE_ENV, env_.get(), SQLSetEnvAttr, env_.get(), SQL_ATTR_ODBC_VERSION,
              reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  PACZKI_ODBC(SQL_HANDLE_ENV, env_.get(), SQLAllocHandle, SQL_HANDLE_DBC, env_.get(), dbc_.put());
  PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLSetConnectAttrW, dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
              reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(options.loginTimeoutSeconds)),
              SQL_IS_UINTEGER);
  // Microsoft's drivers take bulk copy only before connecting.
  if (options.bulkCopy)
    PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLSetConnectAttrW, dbc_.get(), kCoptSsBcp,
                reinterpret_cast<SQLPOINTER>(kBcpOn), SQL_IS_INTEGER);
  // SQLDriverConnectW takes this length in characters, not bytes. No prompt is allowed, so an
  // incomplete string fails instead of opening a dialog. The completed string in `out` is not
  // used.
  std::u16string in = Wide(odbcConnectionString);
  SQLWCHAR out[1024];
  SQLSMALLINT outLen = 0;
  PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLDriverConnectW, dbc_.get(), nullptr, AsSqlWchar(in),
              static_cast<SQLSMALLINT>(in.size()), out, 1024, &outLen, SQL_DRIVER_NOPROMPT);
  // Set only after the connect succeeded, so that a failed attempt frees the handle without a
  // disconnect.
  session_.reset(dbc_.get());
}

void Connection::EndLeftWork(std::int32_t timeoutSeconds) {
  // Asks the driver for the mode instead of keeping a copy, so a Transaction that could not turn
  // autocommit back on is noticed here.
  if (!Autocommit()) {
    PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLEndTran, SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
    SetAutocommit(true);
  }
  if (leftOpenPossible_) Probe(timeoutSeconds);
}

void Connection::Probe(std::int32_t timeoutSeconds) {
  Statement st(*this, timeoutSeconds);
  st.Execute(kEndLeftTransaction, {});
  st.Drain();
  // Must follow the drain: Execute has just set the mark, and if sending or reading throws it
  // stays set, so the connection is not taken for clean.
  leftOpenPossible_ = false;
}

// When the attribute cannot be read the answer is false, so false means only that no loss is
// known.
bool Connection::Dead() const noexcept {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return SQL_SUCCEEDED(
             SQLGetConnectAttrW(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr)) &&
         dead == SQL_CD_TRUE;
}

std::string Connection::DriverFile() const {
  SQLWCHAR buf[512] = {};
  SQLSMALLINT len = 0;
  PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLGetInfoW, dbc_.get(), SQL_DRIVER_NAME, buf, sizeof(buf), &len);
  // SQLGetInfoW reports bytes, so 26 becomes 13 units. The cap of 511 leaves out the terminator
  // when the name was cut.
  return Narrow(buf, std::min<std::size_t>(static_cast<std::size_t>(len) / sizeof(SQLWCHAR), 511));
}

bool Connection::Autocommit() const {
  SQLULEN v = SQL_AUTOCOMMIT_ON;
  PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLGetConnectAttrW, dbc_.get(), SQL_ATTR_AUTOCOMMIT, &v, 0,
              nullptr);
  return v == SQL_AUTOCOMMIT_ON;
}

// By ODBC's rules, going from manual to autocommit mode commits an open transaction. Work that
// must not be kept has to be rolled back before calling this with true.
void Connection::SetAutocommit(bool on) {
  const SQLULEN v = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLSetConnectAttrW, dbc_.get(), SQL_ATTR_AUTOCOMMIT,
              reinterpret_cast<SQLPOINTER>(v), SQL_IS_UINTEGER);
}

void Connection::Commit() {
  PACZKI_ODBC(SQL_HANDLE_DBC, dbc_.get(), SQLEndTran, SQL_HANDLE_DBC, dbc_.get(), SQL_COMMIT);
}

void Connection::Rollback() noexcept {
  SQLEndTran(SQL_HANDLE_DBC, dbc_.get(), SQL_ROLLBACK);
}

Transaction::Transaction(Connection& c) : connection_(c) {
  connection_.SetAutocommit(false);
}

// Rolls back first, since turning autocommit on would commit what is open. Nothing may escape a
// destructor, least of all during unwinding, so a failure is only traced.
Transaction::~Transaction() {
  if (done_) return;
  connection_.Rollback();
  try {
    connection_.SetAutocommit(true);
  } catch (...) {  // the connection is dropped right after; the server ends the transaction then
    PACZKI_TRACE(Warning, "autocommit not turned back on after a rollback (the connection goes): ",
                 ReasonForTrace(std::current_exception()));
  }
}

void Transaction::Commit() {
  connection_.Commit();
  // Set only once the commit has succeeded: if it throws, the destructor still rolls back.
  done_ = true;
  // What was committed is in. Turning autocommit back on (a rollback request of its own with
  // FreeTDS) concerns only this connection, which its owner drops next: its failure must not report
  // the committed work as failed.
  try {
    connection_.SetAutocommit(true);
  } catch (...) {
    PACZKI_TRACE(Warning,
                 "autocommit not turned back on after a commit (the work is in; the connection goes): ",
                 ReasonForTrace(std::current_exception()));
  }
}

// ---- Statement

Statement::Statement(Connection& c, std::optional<std::int32_t> timeoutSeconds) : connection_(c) {
  PACZKI_ODBC(SQL_HANDLE_DBC, c.Dbc(), SQLAllocHandle, SQL_HANDLE_STMT, c.Dbc(), stmt_.put());
  // The value is in seconds, and ODBC reads 0 as no limit, which differs from passing nothing and
  // keeping the driver's default.
  if (timeoutSeconds) {
    const SQLULEN t = static_cast<SQLULEN>(*timeoutSeconds);
    PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLSetStmtAttrW, StatementHandle(),
                SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(t), SQL_IS_UINTEGER);
  }
}

Statement::~Statement() {
  // Keeps the connection from holding the address of a destroyed statement, which a later one
  // could reuse. The mark of a possibly open transaction stays, so results abandoned halfway still
  // lead to a probe.
  if (connection_.endingStatement_ == this) connection_.endingStatement_ = nullptr;
}

// Any text might open a transaction, so the mark is set before sending and holds even if the send
// fails. Clearing the ending statement stops an earlier procedure's batch from lifting the mark on
// this command's behalf.
void Statement::Execute(const std::string& sql, const std::vector<Param>& inputs) {
  connection_.leftOpenPossible_ = true;
  connection_.endingStatement_ = nullptr;
  Send(sql, inputs);
}

void Statement::ExecuteProcedure(const std::string& sql, const std::vector<Param>& inputs) {
  // Inside a transaction of the connection's own the rollback would end that transaction too.
  const bool ends = connection_.Autocommit();
  connection_.leftOpenPossible_ = true;
  // With autocommit on, "EXEC p" is sent as "EXEC p; IF @@TRANCOUNT > 0 ROLLBACK", and this
  // statement may clear the mark when it reaches the end. With autocommit off the text goes
  // unchanged and the mark stays for EndLeftWork.
  connection_.endingStatement_ = ends ? this : nullptr;
  Send(ends ? sql + "; " + kEndLeftTransaction : sql, inputs);
}

namespace {

// The definitions of a text command's parameters for sp_executesql: "@a int, @b varchar(30)". An
// output parameter has no place there (CallProcedure declares its own).
std::string Definitions(const std::vector<Param>& inputs) {
  std::string definitions;
  for (const Param& p : inputs) {
    if (p.output)
      throw Error("Parametr wyjściowy " + p.name + " w poleceniu tekstowym.", "HY000", 0, "Execute");
    if (!definitions.empty()) definitions += ", ";
    definitions += p.name + " " + Declaration(p);
  }
  return definitions;
}

// The values bound to one statement's parameter markers, in order. The buffers stay where they are
// until SQLExecDirectW has sent them: each vector is reserved for every value at the start.
class BoundValues {
 public:
  // Each value takes one indicator and at most one text or integer, so `values` must cover all of
  // them. ODBC keeps the bound addresses until execution; a reallocation would move the integers
  // and indicators, and also the characters of short strings, which lie inside the string object.
  BoundValues(SQLHSTMT stmt, std::size_t values) : stmt_(stmt) {
    texts_.reserve(values);
    ints_.reserve(values);
    indicators_.reserve(values);
  }

  // A text of any length, as sp_executesql's statement and definitions go.
  void LongText(const std::string& value) {
    // sp_executesql accepts its statement and definitions only as Unicode, hence the wide SQL type
    // here, unlike the char and varchar values below. The column size is kept at 1 or more even
    // for an empty text.
    std::u16string& t = texts_.emplace_back(Wide(value));
    SQLLEN& ind = indicators_.emplace_back(Utf16ByteLength(t));
    PACZKI_ODBC(SQL_HANDLE_STMT, stmt_, SQLBindParameter, stmt_, ++number_, SQL_PARAM_INPUT, SQL_C_WCHAR,
                SQL_WLONGVARCHAR, std::max<SQLULEN>(1, static_cast<SQLULEN>(t.size())), 0, AsSqlWchar(t), ind,
                &ind);
  }

  // The value must be NULL or the alternative that fits the declared type; otherwise std::get
  // throws std::bad_variant_access. Calls must come in marker order, because the number is simply
  // counted up from 1.
  void Input(const Param& p) {
    // For an integer the indicator matters only when it says NULL, since its length is fixed. The
    // text and binary cases overwrite the 0 with a byte length.
    SQLLEN& ind = indicators_.emplace_back(0);
    const bool isNull = std::holds_alternative<std::monostate>(p.value);
    if (isNull) ind = SQL_NULL_DATA;
    switch (p.type) {
      case SqlType::Int: {
        SQLINTEGER& v = ints_.emplace_back(isNull ? 0 : std::get<std::int32_t>(p.value));
        PACZKI_ODBC(SQL_HANDLE_STMT, stmt_, SQLBindParameter, stmt_, ++number_, SQL_PARAM_INPUT, SQL_C_SLONG,
                    SQL_INTEGER, 0, 0, &v, 0, &ind);
        break;
      }
      case SqlType::Char:
      case SqlType::VarChar:
        // The declared size counts characters as UTF-16 units; a longer text is cut, as the SQL
        // client cuts it, instead of being refused by the server.
        Text(isNull ? nullptr : &std::get<std::string>(p.value), p.size, ind,
             p.type == SqlType::Char ? SQL_CHAR : SQL_VARCHAR);
        break;
      case SqlType::VarCharMax:
        Text(isNull ? nullptr : &std::get<std::string>(p.value), std::nullopt, ind, SQL_LONGVARCHAR);
        break;
      case SqlType::VarBinaryMax: {
        // Stands in for the data of an empty or NULL value, as an empty container may have no
        // address and ODBC wants a non-null pointer for a value that is not NULL. A length of 0
        // then sends an empty binary, distinct from NULL.
        static std::uint8_t empty = 0;
        const Bytes* b = isNull ? nullptr : &std::get<Bytes>(p.value);
        if (b) ind = static_cast<SQLLEN>(b->size());
        // The bytes are not copied: the caller's Param must live until execution. The cast only
        // satisfies ODBC's signature, as an input buffer is just read.
        void* data = b && !b->empty() ? const_cast<std::uint8_t*>(b->data()) : &empty;
        PACZKI_ODBC(SQL_HANDLE_STMT, stmt_, SQLBindParameter, stmt_, ++number_, SQL_PARAM_INPUT, SQL_C_BINARY,
                    SQL_LONGVARBINARY, std::max<SQLULEN>(1, b ? static_cast<SQLULEN>(b->size()) : 0), 0, data,
                    ind, &ind);
        break;
      }
    }
  }

 private:
  // A char or varchar value declared with `size` characters and cut to them (nothing: varchar(max),
  // whole), or NULL.
  void Text(const std::string* value, std::optional<std::size_t> size, SQLLEN& ind, SQLSMALLINT sqlType) {
    // "Warszawa" declared with size 5 is sent as "Warsz": column size 5, length 10 bytes. The
    // column size is the declared one even for shorter texts, while varchar(max) uses the text's
    // own length, at least 1.
    std::u16string& t = texts_.emplace_back(
        !value ? std::u16string() : Wide(size ? text::CutToUtf16Units(*value, *size) : *value));
    // Left alone for NULL, so the SQL_NULL_DATA set by Input survives; an empty text gets 0
    // instead.
    if (value) ind = Utf16ByteLength(t);
    const SQLULEN columnSize =
        size ? static_cast<SQLULEN>(*size) : std::max<SQLULEN>(1, static_cast<SQLULEN>(t.size()));
    PACZKI_ODBC(SQL_HANDLE_STMT, stmt_, SQLBindParameter, stmt_, ++number_, SQL_PARAM_INPUT, SQL_C_WCHAR,
                sqlType, columnSize, 0, AsSqlWchar(t), Utf16ByteLength(t), &ind);
  }

  SQLHSTMT stmt_;
  SQLUSMALLINT number_ = 0;
  std::vector<std::u16string> texts_;
  std::vector<SQLINTEGER> ints_;
  std::vector<SQLLEN> indicators_;
};

}  // namespace

void Statement::Send(const std::string& sql, const std::vector<Param>& inputs) {
  // Without inputs the text runs directly as a batch, so temporary tables and SET options it makes
  // outlast it on the session. Through sp_executesql they end with that call.
  if (inputs.empty()) {
    std::u16string q = Wide(sql);
    PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLExecDirectW, StatementHandle(), AsSqlWchar(q),
                static_cast<SQLINTEGER>(q.size()));
    return;
  }
  // sp_executesql's statement and definitions, then each value.
  BoundValues values(StatementHandle(), inputs.size() + 2);
  // The order of binding is the order of the markers: statement, definitions, then values in the
  // order in which Definitions named them.
  values.LongText(sql);
  values.LongText(Definitions(inputs));
  for (const Param& p : inputs) values.Input(p);
  std::string call = "{call sp_executesql(?, ?";
  // One marker per input after the first two: two inputs give "{call sp_executesql(?, ?, ?, ?)}".
  for (std::size_t i = 0; i < inputs.size(); ++i) call += ", ?";
  call += ")}";
  std::u16string q = Wide(call);
  PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLExecDirectW, StatementHandle(), AsSqlWchar(q),
              static_cast<SQLINTEGER>(q.size()));
  // The bound buffers go with `values`: nothing may read them again.
  PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLFreeStmt, StatementHandle(), SQL_RESET_PARAMS);
}

int Statement::ColumnCount() {
  SQLSMALLINT n = 0;
  PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLNumResultCols, StatementHandle(), &n);
  return n;
}

Statement::ColumnDescription Statement::DescribeColumn(int column) {
  SQLWCHAR name[256] = {};
  SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLDescribeColW, StatementHandle(),
              static_cast<SQLUSMALLINT>(column), name, 256, &len, &type, &size, &digits, &nullable);
  ColumnDescription d;
  // Here the length is in characters, unlike SQLGetInfoW's bytes; a name too long for the buffer
  // is cut to 255.
  d.name = Narrow(name, std::min<std::size_t>(static_cast<std::size_t>(len), 255));
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      d.kind = ColumnDescription::Kind::Text;
      break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      d.kind = ColumnDescription::Kind::UnicodeText;
      break;
    default:
      break;
  }
  // The long types, varchar(max) among them, have no width that a text must fit (drivers give 0
  // or 2^31 - 1 and more there).
  if (d.kind != ColumnDescription::Kind::Other && type != SQL_LONGVARCHAR && type != SQL_WLONGVARCHAR &&
      size < 0x7FFFFFFF)
    d.size = static_cast<std::size_t>(size);
  return d;
}

bool Statement::Fetch() {
  return PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLFetch, StatementHandle()) != SQL_NO_DATA;
}

bool Statement::NextResult() {
  if (PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLMoreResults, StatementHandle()) != SQL_NO_DATA)
    return true;
  // The batch ran to its end: the rollback it ends with ran too.
  if (connection_.endingStatement_ == this) {
    connection_.endingStatement_ = nullptr;
    connection_.leftOpenPossible_ = false;
  }
  return false;
}

bool Statement::ToResultWithColumns() {
  while (ColumnCount() == 0)
    if (!NextResult()) return false;
  return true;
}

// Rows not fetched are discarded on the way. For ExecuteProcedure this is also what lets the
// connection skip the later probe.
void Statement::Drain() {
  while (NextResult()) {
  }
}

// Read a cell once per row: after a complete read the driver answers SQL_NO_DATA, which would come
// out here as an empty text and not as the value. Drivers may also require columns to be read in
// ascending order.
std::optional<std::string> Statement::Text(int column) {
  // One buffer for every cell of the statement, made at the first read: most cells fit in it and go
  // from it straight to UTF-8. A longer value gathers its chunks in `out`, the rest of a value whose
  // size the driver tells in one further buffer of that size.
  if (textBuffer_.empty()) textBuffer_.assign(kTextUnitsPerRead + 1, u'\0');
  std::u16string out;
  std::u16string rest;
  std::u16string* buf = &textBuffer_;
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLGetData, StatementHandle(),
                                     static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, AsSqlWchar(*buf),
                                     Utf16ByteLength(*buf), &ind);
    if (rc == SQL_NO_DATA) break;
    // Tested before any arithmetic, since the indicator is negative here and would turn into a
    // huge size.
    if (ind == SQL_NULL_DATA) return std::nullopt;
    const std::size_t room = buf->size() - 1;  // the driver always ends a chunk with a terminator
    // The indicator tells the bytes that were left before this read. For 20000 units it is 40000,
    // and 20000 exceeds the room of 16383, so more follows. With SQL_NO_TOTAL the size is unknown
    // and the warning alone decides.
    const bool more =
        rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) / 2 > room);
    const std::u16string_view chunk(buf->data(), more ? room : static_cast<std::size_t>(ind) / 2);
    if (!more && out.empty()) return text::Utf16ToUtf8(chunk);
    // Chunks are joined as UTF-16 and converted once at the end, because a surrogate pair may be
    // split between two reads.
    out.append(chunk);
    if (!more) break;
    if (ind != SQL_NO_TOTAL) {
      // Continuing the example, 20000 - 16383 + 1 = 3618 units: the remaining 3617 and the
      // terminator, so the second read completes the value. When the size is unknown the same
      // buffer is filled again instead.
      rest.assign(static_cast<std::size_t>(ind) / 2 - room + 1, u'\0');
      buf = &rest;
    }
  }
  return text::Utf16ToUtf8(out);
}

std::optional<Bytes> Statement::Binary(int column) {
  Bytes out;
  Bytes buf(65536);
  for (;;) {
    SQLLEN ind = 0;
    const SQLRETURN rc = PACZKI_ODBC(SQL_HANDLE_STMT, StatementHandle(), SQLGetData, StatementHandle(),
                                     static_cast<SQLUSMALLINT>(column), SQL_C_BINARY, buf.data(),
                                     static_cast<SQLLEN>(buf.size()), &ind);
    if (rc == SQL_NO_DATA) break;
    if (ind == SQL_NULL_DATA) return std::nullopt;
    // Binary data has no terminator, so the whole buffer counts. A value of 100000 bytes fills
    // 65536 first; the buffer then becomes 34464 bytes and the next read takes the rest.
    const bool more =
        rc == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > buf.size());
    if (!more) {
      // Only the bytes the indicator counts are valid. A count of 0 gives an empty value, which is
      // not the same as NULL.
      out.insert(out.end(), buf.begin(), buf.begin() + ind);
      break;
    }
    out.insert(out.end(), buf.begin(), buf.end());
    if (ind != SQL_NO_TOTAL) buf.assign(static_cast<std::size_t>(ind) - buf.size(), 0);
  }
  return out;
}

// ---- Higher-level commands

std::vector<OutputValue> CallProcedure(Connection& c, std::optional<std::int32_t> timeoutSeconds,
                                       const std::string& procedure, const std::vector<Param>& params) {
  std::vector<Param> inputs;
  std::string declare, exec = "EXEC " + procedure, select;
  std::vector<const Param*> outputs;
  // With an input @id and an output @wynik varchar(30) the text becomes "DECLARE @wynik
  // varchar(30); EXEC p @id = @id, @wynik = @wynik OUTPUT; SELECT @wynik". Only inputs are bound;
  // the names go into the text as given.
  for (const Param& p : params) {
    exec += (&p == &params.front() ? " " : ", ") + p.name + " = " + p.name;
    if (p.output) {
      exec += " OUTPUT";
      declare += (declare.empty() ? "DECLARE " : ", ") + p.name + " " + Declaration(p);
      select += (select.empty() ? "SELECT " : ", ") + p.name;
      // Points into the caller's vector, which outlives this call. The order here is that of the
      // SELECT's columns and of the returned values.
      outputs.push_back(&p);
    } else {
      inputs.push_back(p);
    }
  }
  const std::string sql = outputs.empty() ? exec : declare + "; " + exec + "; " + select;

  Statement st(c, timeoutSeconds);
  st.ExecuteProcedure(sql, inputs);
  std::vector<OutputValue> values(outputs.size());
  if (outputs.empty()) {
    // Even with nothing to return, reading to the end brings out late errors and confirms that the
    // closing rollback ran.
    st.Drain();
    return values;
  }
  // The procedure may return results of its own first; the outputs are the one row of the last.
  bool found = false;
  do {
    // `continue` in a do-while goes to the condition, so NextResult still runs. A result of the
    // procedure's own with as many columns is read too, but the outputs' SELECT comes later and
    // overwrites it.
    if (st.ColumnCount() != static_cast<int>(outputs.size())) continue;
    if (!st.Fetch()) continue;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      const int column = static_cast<int>(i + 1);
      // Every type but varbinary(max) is read as text, so an int output arrives as its decimal
      // digits.
      if (outputs[i]->type == SqlType::VarBinaryMax) {
        // NULL must reset the slot, since an earlier result with the same number of columns may
        // have filled it.
        if (auto b = st.Binary(column))
          values[i] = std::move(*b);
        else
          values[i].reset();
      } else {
        if (auto t = st.Text(column))
          values[i] = std::move(*t);
        else
          values[i].reset();
      }
    }
    found = true;
  } while (st.NextResult());
  // Reached without error when no row of the expected width came, for instance if the procedure
  // ended the batch before the SELECT.
  if (!found)
    throw Error("Procedura " + procedure + " nie zwróciła parametrów wyjściowych.", "HY000", 0, "SQLFetch");
  return values;
}

std::optional<std::string> Scalar(Connection& c, std::optional<std::int32_t> timeoutSeconds,
                                  const std::string& sql, const std::vector<Param>& inputs) {
  Statement st(c, timeoutSeconds);
  st.Execute(sql, inputs);
  std::optional<std::string> value;
  if (st.ToResultWithColumns() && st.Fetch()) value = st.Text(1);
  // The rest is read before returning, so an error raised after the first row throws instead of
  // passing with a value.
  st.Drain();
  return value;
}

namespace {

// An environment for asking the driver manager what it lists; none when it cannot give one.
Handle<HandleKind::Env> ListingEnvironment() {
  Handle<HandleKind::Env> env;
  if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env.put())))
    SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  return env;
}

}  // namespace

std::vector<std::string> InstalledDrivers() {
  std::vector<std::string> names;
  const Handle<HandleKind::Env> env = ListingEnvironment();
  if (!env) return names;
  SQLUSMALLINT direction = SQL_FETCH_FIRST;
  for (;;) {
    SQLWCHAR name[256] = {}, attrs[2048] = {};
    SQLSMALLINT nameLen = 0, attrsLen = 0;
    const SQLRETURN rc = SQLDriversW(env.get(), direction, name, 256, &nameLen, attrs, 2048, &attrsLen);
    // Ends the list at its regular end and on an error alike, keeping the names read so far. A cut
    // attribute text still counts as success, so it does not lose the driver's name.
    if (!SQL_SUCCEEDED(rc)) break;
    names.push_back(Narrow(name, std::min<std::size_t>(static_cast<std::size_t>(nameLen), 255)));
    direction = SQL_FETCH_NEXT;
  }
  return names;
}

}  // namespace paczki::db::odbc
