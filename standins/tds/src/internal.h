// Types, wire codec and the statement catalogue shared by the server's parts.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tds_standin/server.h"

namespace tds_standin {

using Bytes = std::vector<std::uint8_t>;

// ---- text -----------------------------------------------------------------------------------
std::string cp1250_to_utf8(std::string_view in);
std::string utf8_to_cp1250(std::string_view in);  // characters outside the code page become '?'
std::u16string utf8_to_utf16(std::string_view in);
std::string utf16_to_utf8(std::u16string_view in);
std::string fold_space(std::string_view in);  // runs of white space become one blank; trimmed
std::string lower(std::string_view in);

// ---- SQL types ------------------------------------------------------------------------------
enum class Sql {
  Null,
  TinyInt,
  SmallInt,
  Int,
  BigInt,
  Bit,
  Float,
  Decimal,
  VarChar,
  Char,
  NVarChar,
  NChar,
  VarBinary,
  Binary,
  Text,
  NText,
  Image,
  Other
};
constexpr int kMax = -1;

struct TypeDecl {
  Sql type = Sql::Null;
  int size = 0;  // characters for text, bytes for binary, kMax for (max)
  std::string text() const;
  bool is_text() const;
  bool is_wide() const { return type == Sql::NVarChar || type == Sql::NChar || type == Sql::NText; }
  bool is_binary() const { return type == Sql::VarBinary || type == Sql::Binary || type == Sql::Image; }
  bool is_integer() const;
  bool operator==(const TypeDecl&) const = default;
};

// Parses "int", "varchar(30)", "varbinary(max)", "char(1)", "nvarchar(max)", "bit" ...
std::optional<TypeDecl> parse_type(std::string_view text);

struct Value {
  enum Kind { Null, Int, Float, Text, Bytes } kind = Null;
  std::int64_t int_value = 0;
  double float_value = 0;
  std::string content;  // UTF-8 for Text, raw for Bytes
  static Value null() { return {}; }
  static Value integer(std::int64_t v) { return {Int, v, 0, {}}; }
  static Value text(std::string v) { return {Text, 0, 0, std::move(v)}; }
  static Value bytes(std::string v) { return {Bytes, 0, 0, std::move(v)}; }
  bool is_null() const { return kind == Null; }
  std::optional<std::string> as_text() const;
};

// A value converted to a declared type as the server does for outputs: texts cut to the size.
Value convert_to(const Value& v, const TypeDecl& t);

// ---- errors ---------------------------------------------------------------------------------
struct SqlError : std::runtime_error {
  int number;
  int severity;
  SqlError(int n, const std::string& text, int sev = 16)
      : std::runtime_error(text), number(n), severity(sev) {}
};

// ---- wire -----------------------------------------------------------------------------------
// Thrown by a streaming Reader that reached the end of the bytes received so far.
struct NeedMore {};

std::string hex_byte(std::uint8_t b);  // "0A", for messages that name a type code

class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n, bool streaming = false)
      : cursor_(p), end_(p + n), streaming_(streaming) {}
  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  const std::uint8_t* take(std::size_t n);
  std::string ucs2(std::size_t chars);  // UTF-16LE to UTF-8
  std::string bvarchar() { return ucs2(u8()); }
  std::string usvarchar() { return ucs2(u16()); }
  bool done() const { return cursor_ >= end_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - cursor_); }
  const std::uint8_t* pos() const { return cursor_; }

 private:
  const std::uint8_t* cursor_;
  const std::uint8_t* end_;
  bool streaming_;
};

class Writer {
 public:
  Bytes out;
  void u8(std::uint8_t v) { out.push_back(v); }
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void u64(std::uint64_t v);
  void raw(const void* p, std::size_t n);
  void ucs2(std::string_view utf8);
  void bvarchar(std::string_view utf8);
  void usvarchar(std::string_view utf8, std::size_t max_chars = 0xFFFF);
};

// A type as it travels: the TYPE_INFO of a parameter or column.
struct WireType {
  std::uint8_t id = 0;
  std::uint32_t max = 0;  // length field of the TYPE_INFO
  bool plp = false;       // a (max) type sent as partially length-prefixed chunks
  std::uint8_t precision = 0, scale = 0;
  TypeDecl decl() const;
};

WireType read_type_info(Reader& r, bool in_colmetadata);
Value read_value(Reader& r, const WireType& t, bool in_row);
void write_type_info(Writer& w, const TypeDecl& t);
void write_value(Writer& w, const TypeDecl& t, const Value& v);

struct Column {
  std::string name;
  TypeDecl type;
  bool nullable = true;
  bool identity = false;
};

struct ResultSet {
  std::vector<Column> columns;
  std::vector<std::vector<Value>> rows;
};

// Token stream of one answer.
class Response {
 public:
  Writer writer;
  bool error = false;  // an ERROR token went into the answer since the last DONE
  bool tds71 = false;  // a 7.1 client: two-byte user types, no (max) types
  void error_token(const SqlError& e, const std::string& proc = "");
  void info(int number, const std::string& text);
  void result(const ResultSet& rs, bool in_proc);
  void rows(const ResultSet& rs);  // COLMETADATA and ROW tokens
  void colmetadata(const std::vector<Column>& cols);
  void done(std::uint8_t token, std::uint16_t status, std::uint64_t count);
  void return_status(std::int32_t v);
  void return_value(std::uint16_t ordinal, const std::string& name, const TypeDecl& t, const Value& v);
  void envchange_text(std::uint8_t type, const std::string& now, const std::string& before);
  void envchange_bytes(std::uint8_t type, const Bytes& now, const Bytes& before);
};

constexpr std::uint8_t kDone = 0xFD, kDoneProc = 0xFE, kDoneInProc = 0xFF;
constexpr std::uint16_t kDoneMore = 0x01, kDoneError = 0x02, kDoneCount = 0x10, kDoneAttn = 0x20;
extern const std::uint8_t kCollation[5];

// ---- SQLite helpers -------------------------------------------------------------------------
class Stmt {
 public:
  Stmt(sqlite3* db, const std::string& sql);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  void bind(int i, const Value& v);
  bool step();  // true while a row is ready
  Value column(int i) const;
  int columns() const;
  sqlite3_stmt* get() { return stmt_; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};
void sql_exec(sqlite3* db, const std::string& sql);
[[noreturn]] void throw_sqlite(sqlite3* db);

// ---- the catalogue --------------------------------------------------------------------------
struct ParamDef {
  std::string name;  // with '@'
  TypeDecl type;
  bool output = false;
};
std::vector<ParamDef> parse_param_defs(std::string_view defs);

// An argument as a statement or procedure receives it.
struct Arg {
  std::string name;        // '@name' or "" when positional
  TypeDecl type;           // declared by the caller
  bool type_known = true;  // false for literals, whose type only has to fit
  bool output = false;
  Value value;
};

struct Procedure {
  std::string name;
  std::vector<ParamDef> params;
  // Runs with the inputs by parameter position; fills outputs (by position) and result sets.
  void (*run)(sqlite3* db, const std::vector<Value>& in, std::vector<Value>& out,
              std::vector<ResultSet>& results);
};
const Procedure* find_procedure(std::string_view name);

struct Statement {
  const char* text;
  std::vector<ParamDef> params;  // what the definitions must declare
  bool params_optional;          // the text uses none of them, so a plain batch is fine too
  std::int64_t (*run)(sqlite3* db, const std::vector<Value>& in,
                      std::vector<ResultSet>& results);  // rows affected
  const char* target;                                    // the function or table that faults name it by
};
// Finds a statement by its text. A text whose @names were turned into @P1, @P2 … in order of first
// appearance (what the client makes of ? markers) matches too; `positional` then receives the
// statement's own names in that order.
const Statement* find_statement(const std::string& folded, std::vector<std::string>& positional);

}  // namespace tds_standin
