// SQL types as declared ("varchar(30)") and values converted to them as SQL Server converts outputs.
#include <cctype>
#include <charconv>
#include <map>

#include "common/text.h"
#include "internal.h"

namespace tds_standin {

bool TypeDecl::is_text() const {
  switch (type) {
    case Sql::VarChar:
    case Sql::Char:
    case Sql::NVarChar:
    case Sql::NChar:
    case Sql::Text:
    case Sql::NText:
      return true;
    default:
      return false;
  }
}

// Bit counts as an integer here, which sends it through the integer branches of convert_to and
// write_value.
bool TypeDecl::is_integer() const {
  return type == Sql::TinyInt || type == Sql::SmallInt || type == Sql::Int || type == Sql::BigInt ||
         type == Sql::Bit;
}

std::string TypeDecl::text() const {
  auto sized = [&](const char* n) {
    return std::string(n) + "(" + (size == kMax ? std::string("max") : std::to_string(size)) + ")";
  };
  switch (type) {
    case Sql::Null:
      return "null";
    case Sql::TinyInt:
      return "tinyint";
    case Sql::SmallInt:
      return "smallint";
    case Sql::Int:
      return "int";
    case Sql::BigInt:
      return "bigint";
    case Sql::Bit:
      return "bit";
    case Sql::Float:
      return "float";
    case Sql::Decimal:
      return "decimal";
    case Sql::VarChar:
      return sized("varchar");
    case Sql::Char:
      return sized("char");
    case Sql::NVarChar:
      return sized("nvarchar");
    case Sql::NChar:
      return sized("nchar");
    case Sql::VarBinary:
      return sized("varbinary");
    case Sql::Binary:
      return sized("binary");
    case Sql::Text:
      return "text";
    case Sql::NText:
      return "ntext";
    case Sql::Image:
      return "image";
    case Sql::Other:
      return "sql_variant";
  }
  return "?";
}

// Returns nullopt for an unknown name or a bad argument. Case and spacing do not matter: " VarChar
// ( 30 )" folds to "varchar ( 30 )", then splits into base "varchar" and argument "30".
std::optional<TypeDecl> parse_type(std::string_view text) {
  std::string t = lower(fold_space(text));
  std::string base = t, arg;
  if (auto p = t.find('('); p != std::string::npos) {
    auto q = t.find(')', p);
    // The closing bracket has to be the last character, so "varchar(30) x" is refused instead of
    // being read as varchar(30).
    if (q == std::string::npos || q + 1 != t.size()) return std::nullopt;
    // Folding again drops the blank that may stand before the bracket; with it the name would not
    // be found in the map.
    base = fold_space(t.substr(0, p));
    arg = fold_space(t.substr(p + 1, q - p - 1));
  }
  static const std::map<std::string, Sql, std::less<>> names = {
      {"tinyint", Sql::TinyInt},   {"smallint", Sql::SmallInt}, {"int", Sql::Int},
      {"integer", Sql::Int},       {"bigint", Sql::BigInt},     {"bit", Sql::Bit},
      {"float", Sql::Float},       {"real", Sql::Float},        {"decimal", Sql::Decimal},
      {"numeric", Sql::Decimal},   {"varchar", Sql::VarChar},   {"char", Sql::Char},
      {"nvarchar", Sql::NVarChar}, {"nchar", Sql::NChar},       {"varbinary", Sql::VarBinary},
      {"binary", Sql::Binary},     {"text", Sql::Text},         {"ntext", Sql::NText},
      {"image", Sql::Image},       {"blob", Sql::VarBinary}};
  auto it = names.find(base);
  if (it == names.end()) return std::nullopt;
  TypeDecl d{it->second, 0};
  bool sized = d.type == Sql::VarChar || d.type == Sql::Char || d.type == Sql::NVarChar ||
               d.type == Sql::NChar || d.type == Sql::VarBinary || d.type == Sql::Binary;
  // Tested by name because blob shares VarBinary with varbinary, and without this branch a bare
  // "blob" would get length 1.
  if (base == "blob") {
    d.size = kMax;
  } else if (sized) {
    if (arg.empty()) {
      // A sized type without a length means length 1, as in a SQL Server declaration.
      d.size = 1;
    } else if (arg == "max") {
      // Fixed-length types are padded to their size in convert_to, so they need a finite one.
      if (d.type == Sql::Char || d.type == Sql::NChar || d.type == Sql::Binary) return std::nullopt;
      d.size = kMax;
    } else {
      int n = 0;
      auto [ptr, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
      // The whole argument must be a positive number that fits an int: "30x" stops before the end,
      // "0" fails the range test, and too many digits set ec.
      if (ec != std::errc() || ptr != arg.data() + arg.size() || n <= 0) return std::nullopt;
      d.size = n;
    }
  } else if (!arg.empty() && d.type != Sql::Decimal && d.type != Sql::Float) {
    // "int(5)" is refused, while "decimal(18,2)" and "float(53)" pass with their argument dropped
    // and size left at 0.
    return std::nullopt;
  }
  return d;
}

std::optional<std::string> Value::as_text() const {
  switch (kind) {
    case Null:
      return std::nullopt;
    case Int:
      return std::to_string(int_value);
    case Float: {
      char buf[64];
      // Without a format, to_chars writes the shortest text that reads back to the same double, so
      // 0.1 gives "0.1". That fits 64 bytes, and as no terminator is written the string is built
      // up to p.
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, float_value);
      (void)ec;
      return std::string(buf, p);
    }
    case Text:
    case Bytes:
      return content;
  }
  return std::nullopt;
}

namespace {
// Cuts after whole code points, so a multi-byte letter is never split. "Zażółć" cut to 3
// characters keeps 4 bytes, since "ż" takes two.
std::string cut_chars(const std::string& utf8, std::size_t chars) {
  std::size_t i = 0, n = 0;
  while (i < utf8.size() && n < chars) {
    paczki::text::NextCodePoint(utf8, i);
    ++n;
  }
  return utf8.substr(0, i);
}
}  // namespace

// Nulls pass through untouched whatever the target type. Failed integer conversions throw
// SqlError, so callers writing to a stream must be ready to undo a partial write.
Value convert_to(const Value& v, const TypeDecl& t) {
  if (v.is_null()) return v;
  if (t.is_integer()) {
    // Any nonzero integer becomes 1 for a bit, so 5 is stored as 1.
    if (v.kind == Value::Int) return t.type == Sql::Bit ? Value::integer(v.int_value != 0) : v;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (v.kind == Value::Float) return Value::integer(static_cast<std::int64_t>(v.float_value));
    // Folding removes blanks at both ends, so " 42 " reads as 42. An inner blank survives, which
    // stops from_chars early and makes "4 2" fail below.
    std::string s = fold_space(v.content);
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || p != s.data() + s.size())
      throw SqlError(
          245, "Conversion failed when converting the varchar value '" + v.content + "' to data type int.");
    return Value::integer(t.type == Sql::Bit ? n != 0 : n);
  }
  if (t.type == Sql::Float) {
    if (v.kind == Value::Int) return Value{Value::Float, 0, static_cast<double>(v.int_value), {}};
    if (v.kind == Value::Float) return v;
    return Value{Value::Float, 0, std::stod(v.content), {}};
  }
  std::string s = *v.as_text();
  if (t.is_binary()) {
    if (t.size != kMax && s.size() > static_cast<std::size_t>(t.size))
      s.resize(static_cast<std::size_t>(t.size));
    // Fixed binary is filled with zero bytes up to its size, so 2 bytes in a binary(4) gain 2
    // more; varbinary is just cut.
    if (t.type == Sql::Binary) s.resize(static_cast<std::size_t>(t.size), '\0');
    return Value::bytes(std::move(s));
  }
  if (t.size != kMax && t.type != Sql::Text && t.type != Sql::NText) {
    // One character is one byte in code page 1250 and one UTF-16 unit for the Polish letters, so
    // counting code points is the server's own length rule here.
    s = cut_chars(s, static_cast<std::size_t>(t.size));
    // Padding counts characters, not bytes. For char(5), "gęś" has 3 characters in 5 bytes and
    // gets two blanks; a byte count would add none.
    if (t.type == Sql::Char || t.type == Sql::NChar) {
      std::size_t have = 0;
      for (std::size_t i = 0; i < s.size();) {
        paczki::text::NextCodePoint(s, i);
        ++have;
      }
      // The cut above guarantees have <= t.size, so this unsigned subtraction cannot wrap.
      s.append(static_cast<std::size_t>(t.size) - have, ' ');
    }
  }
  return Value::text(std::move(s));
}

}  // namespace tds_standin
