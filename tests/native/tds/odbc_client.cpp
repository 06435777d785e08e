/*
 * Runs SQL over an ODBC connection and hands back the outcome as UTF-8 strings, while the driver
 * is given and returns UTF-16. A Connection owns the environment and connection handles; each run
 * makes its own statement, binds the parameters, executes, fetches the first result set, drains
 * what follows, copies outputs back into the same Param objects and frees the statement. The
 * buffers given to the driver live inside those Param objects, so they must stay in place from
 * bind to unbind. executesql wraps a statement in an sp_executesql call and goes through run.
 */
#include "odbc_client.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"

namespace odbc_test {

std::u16string widen(const std::string& s) {
  return paczki::text::Utf8ToUtf16(s);
}

std::string narrow(const std::u16string& s) {
  return paczki::text::Utf16ToUtf8(s);
}

namespace {
// The pointer leads into the string's own storage, so the string must stay alive and unresized
// while the driver uses it.
SQLWCHAR* w(std::u16string& s) {
  return reinterpret_cast<SQLWCHAR*>(s.data());
}
}  // namespace

// Record numbers start at 1 and the first call that does not succeed ends the list, so a handle
// without diagnostics gives an empty vector.
std::vector<Diag> Connection::diagnostics(SQLSMALLINT type, SQLHANDLE h) {
  std::vector<Diag> out;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR msg[2048] = {};
    SQLSMALLINT len = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, h, i, state, &native, msg, 2048, &len))) break;
    Diag d;
    // An SQLSTATE is five characters; the sixth unit of the buffer is its terminator.
    d.state = narrow(std::u16string(reinterpret_cast<char16_t*>(state), 5));
    d.native = native;
    // A message longer than the buffer comes back cut, with its full length in len.
    d.message = narrow(std::u16string(reinterpret_cast<char16_t*>(msg),
                                      std::min<std::size_t>(static_cast<std::size_t>(len), 2047)));
    out.push_back(d);
  }
  return out;
}

Connection::Connection(const std::string& cs, bool bulk_copy) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
  // The ODBC version has to be set before a connection handle can be allocated from the
  // environment.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  if (bulk_copy) SQLSetConnectAttr(dbc_, 1219, reinterpret_cast<SQLPOINTER>(1), SQL_IS_INTEGER);
  std::u16string wcs = widen(cs);
  SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, w(wcs), static_cast<SQLSMALLINT>(wcs.size()), nullptr, 0,
                                   nullptr, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // The diagnostics belong to the connection handle, so they are read before it is freed. The
    // handles are freed here because a constructor that throws never reaches the destructor.
    auto d = diagnostics(SQL_HANDLE_DBC, dbc_);
    std::string text;
    for (const auto& x : d) text += x.state + " " + std::to_string(x.native) + " " + x.message + "\n";
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
    throw std::runtime_error(text);
  }
}

// ODBC wants this order: a connection handle is freed only once disconnected, and the environment
// only after its connections.
Connection::~Connection() {
  SQLDisconnect(dbc_);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void Connection::autocommit(bool on) {
  SQLSetConnectAttr(
      dbc_, SQL_ATTR_AUTOCOMMIT,
      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF)), 0);
}

void Connection::end_transaction(bool commit) {
  SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
}

namespace {

// SQLBindParameter keeps the addresses of buf and ind and uses them at execution, which is why
// both are members of p and not locals. An input buffer fits its value; an output buffer has a
// large fixed minimum, as the length coming back is not known.
void bind(SQLHSTMT st, SQLUSMALLINT n, Param& p) {
  bool out = p.io != SQL_PARAM_INPUT;
  if (p.kind == Param::Int) {
    p.buf.assign(sizeof(SQLINTEGER), 0);
    if (p.value) {
      SQLINTEGER v = std::stoi(*p.value);
      std::memcpy(p.buf.data(), &v, sizeof v);
    }
    p.ind = p.value ? 0 : SQL_NULL_DATA;
    SQLBindParameter(st, n, p.io, SQL_C_SLONG, SQL_INTEGER, 0, 0, p.buf.data(), 0, &p.ind);
    return;
  }
  if (p.kind == Param::Text) {
    std::u16string v = p.value ? widen(*p.value) : std::u16string();
    // Counted in UTF-16 units with one for the terminator: an input "abc" gets 4 units, or 8
    // bytes, and an output gets at least 1,048,576 units, or 2 MiB.
    std::size_t cap = out ? std::max<std::size_t>(v.size() + 1, 1 << 20) : v.size() + 1;
    p.buf.assign(cap * 2, 0);
    std::memcpy(p.buf.data(), v.data(), v.size() * 2);
    p.ind = p.value ? static_cast<SQLLEN>(v.size() * 2) : SQL_NULL_DATA;
    // A size of 0 in the Param means the length is taken from the value; the minimum of 1 keeps an
    // empty or NULL text from declaring a zero length.
    SQLULEN size = p.size ? p.size : std::max<SQLULEN>(v.size(), 1);
    SQLBindParameter(st, n, p.io, SQL_C_WCHAR, p.sql_type, size, 0, p.buf.data(),
                     static_cast<SQLLEN>(p.buf.size()), &p.ind);
    return;
  }
  std::string v = p.value.value_or("");
  std::size_t cap = out ? std::max<std::size_t>(v.size(), 1 << 22) : std::max<std::size_t>(v.size(), 1);
  p.buf.assign(cap, 0);
  std::memcpy(p.buf.data(), v.data(), v.size());
  p.ind = p.value ? static_cast<SQLLEN>(v.size()) : SQL_NULL_DATA;
  SQLBindParameter(st, n, p.io, SQL_C_BINARY, SQL_LONGVARBINARY, std::max<SQLULEN>(v.size(), 1), 0,
                   p.buf.data(), static_cast<SQLLEN>(p.buf.size()), &p.ind);
}

// Turns what the driver left in buf and ind back into value. Inputs keep the value they were sent
// with.
void unbind(Param& p) {
  if (p.io == SQL_PARAM_INPUT) return;
  if (p.ind == SQL_NULL_DATA) {
    p.value.reset();
  } else if (p.kind == Param::Int) {
    SQLINTEGER v;
    std::memcpy(&v, p.buf.data(), sizeof v);
    p.value = std::to_string(v);
  } else if (p.kind == Param::Text) {
    // ind may report the full length of a text that was cut to the buffer, so it is capped at the
    // buffer less its terminator. An ind of 8 bytes gives 4 units.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(p.ind), p.buf.size() - 2) / 2;
    p.value = narrow(std::u16string(reinterpret_cast<const char16_t*>(p.buf.data()), n));
  } else {
    p.value = std::string(p.buf.data(), std::min<std::size_t>(static_cast<std::size_t>(p.ind), p.buf.size()));
  }
}

// Reads one column in pieces until the driver has no more. Both NULL and a failed read return
// nullopt; rc tells them apart, being SQL_SUCCESS for NULL.
std::optional<std::string> get_data(SQLHSTMT st, SQLUSMALLINT col, bool binary, SQLRETURN& rc) {
  std::string out;
  bool null = false;
  for (;;) {
    char buf[65536];
    SQLLEN ind = 0;
    rc = SQLGetData(st, col, binary ? SQL_C_BINARY : SQL_C_WCHAR, buf, sizeof buf, &ind);
    if (rc == SQL_NO_DATA) break;
    if (!SQL_SUCCEEDED(rc)) return std::nullopt;
    if (ind == SQL_NULL_DATA) {
      null = true;
      break;
    }
    // The driver ends each piece of wide text with a two-byte terminator, so a piece carries
    // 65,534 bytes of text but 65,536 of binary.
    std::size_t have = binary ? sizeof buf : sizeof buf - 2;
    // ind is the length still left before this call, not the length copied. A binary value of
    // 100,000 bytes gives 65,536 on the first pass and the remaining 34,464 on the second.
    std::size_t n =
        ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) > have ? have : static_cast<std::size_t>(ind);
    out.append(buf, n);
    if (rc == SQL_SUCCESS) break;
  }
  rc = SQL_SUCCESS;
  if (null) return std::nullopt;
  if (binary) return out;
  // Converted only once all pieces are joined, so a surrogate pair split between two pieces stays
  // whole.
  return narrow(std::u16string(reinterpret_cast<const char16_t*>(out.data()), out.size() / 2));
}

}  // namespace

Result Connection::run(const std::string& sql, std::vector<Param>& params) {
  Result r;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  if (timeout_) SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout_), 0);
  for (std::size_t i = 0; i < params.size(); ++i) bind(st, static_cast<SQLUSMALLINT>(i + 1), params[i]);
  std::u16string text = widen(sql);
  r.rc = SQLExecDirectW(st, w(text), static_cast<SQLINTEGER>(text.size()));
  // SQL_NO_DATA is how ODBC 3 reports an update or delete that touched no rows, so it is not
  // treated as a failure.
  if (!SQL_SUCCEEDED(r.rc) && r.rc != SQL_NO_DATA) r.diags = diagnostics(SQL_HANDLE_STMT, st);
  if (SQL_SUCCEEDED(r.rc)) {
    SQLRowCount(st, &r.row_count);
    SQLSMALLINT cols = 0;
    SQLNumResultCols(st, &cols);
    std::vector<bool> binary;
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
      SQLWCHAR name[256] = {};
      SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeColW(st, static_cast<SQLUSMALLINT>(c), name, 256, &len, &type, &size, &digits, &nullable);
      r.columns.push_back(
          narrow(std::u16string(reinterpret_cast<char16_t*>(name), static_cast<std::size_t>(len))));
      binary.push_back(type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY);
    }
    // A statement without columns has no cursor to fetch from, so the loop is skipped for it.
    while (cols > 0) {
      SQLRETURN f = SQLFetch(st);
      if (f == SQL_NO_DATA) break;
      if (!SQL_SUCCEEDED(f)) {
        r.rc = f;
        r.diags = diagnostics(SQL_HANDLE_STMT, st);
        break;
      }
      Row row;
      for (SQLSMALLINT c = 1; c <= cols; ++c) {
        SQLRETURN g = SQL_SUCCESS;
        row.push_back(get_data(st, static_cast<SQLUSMALLINT>(c), binary[static_cast<std::size_t>(c - 1)], g));
      }
      r.rows.push_back(std::move(row));
    }
    // Output parameters are only certain to be filled once every result has been passed, so this
    // has to come before unbind.
    while (SQL_SUCCEEDED(SQLMoreResults(st))) {
    }
  }
  for (auto& p : params) unbind(p);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return r;
}

Result Connection::first_row_then_close(const std::string& sql) {
  Result r;
  SQLHSTMT st = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st);
  std::u16string text = widen(sql);
  r.rc = SQLExecDirectW(st, w(text), static_cast<SQLINTEGER>(text.size()));
  if (SQL_SUCCEEDED(r.rc)) r.rc = SQLFetch(st);
  if (!SQL_SUCCEEDED(r.rc)) r.diags = diagnostics(SQL_HANDLE_STMT, st);
  SQLCloseCursor(st);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  return r;
}

// The statement and its definitions take the first two markers and the values follow in order. Two
// values give {call sp_executesql(?, ?, ?, ?)}.
Result executesql(Connection& c, const std::string& statement, const std::string& definitions,
                  std::vector<Param> values) {
  std::vector<Param> params;
  params.push_back(Param::long_text(statement));
  params.push_back(Param::long_text(definitions));
  std::string call = "{call sp_executesql(?, ?";
  for (auto& v : values) {
    params.push_back(std::move(v));
    call += ", ?";
  }
  call += ")}";
  return c.run(call, params);
}

}  // namespace odbc_test
