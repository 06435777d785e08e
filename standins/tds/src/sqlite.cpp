// The SQLite statements behind the catalogue, and SQLite's failures as SQL Server's errors.
#include "internal.h"

namespace tds_standin {

// Wraps SQLite for the catalogue and the session, reporting its failures as SqlError. A Stmt is
// prepared on construction, given its values with bind(), advanced with step(), read with column()
// and finalised on destruction.
void throw_sqlite(sqlite3* db) {
  int code = sqlite3_extended_errcode(db);
  std::string msg = sqlite3_errmsg(db);
  // The low byte of an extended code is the primary one: a unique violation, 2067, masks to 19,
  // SQLITE_CONSTRAINT.
  if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED)
    throw SqlError(1222, "Lock request time out period exceeded. (" + msg + ")");
  if ((code & 0xFF) == SQLITE_CONSTRAINT) throw SqlError(2627, "Violation of a constraint: " + msg + ".", 14);
  throw SqlError(50000, "SQLite: " + msg);
}

Stmt::Stmt(sqlite3* db, const std::string& sql) : db_(db) {
  // A failed prepare leaves stmt_ null, so throwing here, which skips the destructor, leaks
  // nothing.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    throw_sqlite(db);
}
Stmt::~Stmt() {
  sqlite3_finalize(stmt_);
}

// Parameters count from 1, while column() counts from 0.
void Stmt::bind(int i, const Value& v) {
  int rc = SQLITE_OK;
  switch (v.kind) {
    case Value::Null:
      rc = sqlite3_bind_null(stmt_, i);
      break;
    case Value::Int:
      rc = sqlite3_bind_int64(stmt_, i, v.int_value);
      break;
    case Value::Float:
      rc = sqlite3_bind_double(stmt_, i, v.float_value);
      break;
    case Value::Text:
      // SQLITE_TRANSIENT makes SQLite take its own copy, so v may be gone before step() runs.
      rc =
          sqlite3_bind_text(stmt_, i, v.content.data(), static_cast<int>(v.content.size()), SQLITE_TRANSIENT);
      break;
    case Value::Bytes:
      rc =
          sqlite3_bind_blob(stmt_, i, v.content.data(), static_cast<int>(v.content.size()), SQLITE_TRANSIENT);
      break;
  }
  if (rc != SQLITE_OK) throw_sqlite(db_);
}

bool Stmt::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw_sqlite(db_);
}

int Stmt::columns() const {
  return sqlite3_column_count(stmt_);
}

Value Stmt::column(int i) const {
  switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_NULL:
      return Value::null();
    case SQLITE_INTEGER:
      return Value::integer(sqlite3_column_int64(stmt_, i));
    case SQLITE_FLOAT:
      return Value{Value::Float, 0, sqlite3_column_double(stmt_, i), {}};
    case SQLITE_BLOB: {
      // A zero-length blob comes back as a null pointer, which std::string must not be given.
      auto p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
      return Value::bytes(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))));
    }
    default: {
      // The text is fetched before its size, because fetching may convert the value and change its
      // byte count.
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
      return Value::text(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))));
    }
  }
}

void sql_exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before SQLite's buffer is freed, and the buffer is freed before the
    // throw.
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw SqlError(50000, "SQLite: " + msg);
  }
}

}  // namespace tds_standin
