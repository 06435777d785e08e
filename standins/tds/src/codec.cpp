/*
 * Moves values between client bytes in the tabular data stream, an in-memory Value and SQLite.
 * Inbound, read_type_info consumes a type description and the WireType it returns tells read_value
 * how many bytes follow and how to decode them. Outbound, Response appends tokens to one Writer,
 * and for each column the description and the values must pick the same layout or the client loses
 * its place in the stream. Text is held as UTF-8 and becomes code page 1250 or UTF-16 only at the
 * wire. An error token raises a flag that the next done token reports and clears, so the order of
 * those calls matters.
 */
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <mutex>

#include "common/text.h"
#include "internal.h"

namespace tds_standin {

// Polish_CI_AS: LCID 0x0415 with the case-insensitive, accent-sensitive flags, sort id 0, so that
// clients take code page 1250 for varchar data.
const std::uint8_t kCollation[5] = {0x15, 0x04, 0x00, 0xD0, 0x00};

namespace {

// The code page table comes from the C library's converter once, so no hand-typed table can be wrong.
struct Cp1250 {
  // Indexed by the code page byte; a byte the converter cannot map to one UTF-16 unit holds '?',
  // except that ASCII falls back to itself.
  std::array<char16_t, 256> to_u{};
  // The reverse map, filled in ascending byte order. emplace keeps the first entry, so '?' stays
  // mapped to 0x3F even when unmapped high bytes also yield '?'.
  std::map<char16_t, std::uint8_t> from_u;
  Cp1250() {
    // The explicit little-endian name keeps a byte order mark out of the output, which would
    // otherwise spoil the two-byte length test below.
    iconv_t cd = iconv_open("UTF-16LE", "CP1250");
    for (int c = 0; c < 256; ++c) {
      char in = static_cast<char>(c);
      char out[4] = {};
      char* ip = &in;
      char* op = out;
      std::size_t il = 1, ol = sizeof out;
      char16_t u = u'?';
      // Four bytes of room with two left means exactly one UTF-16 unit was written. If the
      // converter could not be opened, the ASCII half still works and the upper half becomes '?'.
      if (cd != reinterpret_cast<iconv_t>(-1) &&
          iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && ol == 2) {
        u = static_cast<char16_t>(static_cast<std::uint8_t>(out[0]) |
                                  (static_cast<std::uint8_t>(out[1]) << 8));
      } else if (c < 0x80) {
        u = static_cast<char16_t>(c);
      }
      to_u[static_cast<std::size_t>(c)] = u;
      from_u.emplace(u, static_cast<std::uint8_t>(c));
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};
const Cp1250& cp1250() {
  // Built on the first call; the language makes that initialisation happen once even with several
  // threads, and the table is const afterwards.
  static const Cp1250 table;
  return table;
}

}  // namespace

std::string cp1250_to_utf8(std::string_view in) {
  const auto& t = cp1250().to_u;
  std::string out;
  // Bytes from 0x80 up grow to two or three in UTF-8, so a quarter extra is a guess that spares
  // most regrowth, not a limit.
  out.reserve(in.size() + in.size() / 4);
  for (char ch : in) {
    auto b = static_cast<std::uint8_t>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      paczki::text::AppendUtf8(t[b], out);
    }
  }
  return out;
}

// Each code point becomes one byte, or '?' when the page lacks it. For example the UTF-8 pair C4
// 85 (U+0105) becomes the single byte B9.
std::string utf8_to_cp1250(std::string_view in) {
  const auto& t = cp1250().from_u;
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    if (static_cast<std::uint8_t>(in[i]) < 0x80) {
      out += in[i++];
      continue;
    }
    char32_t c = paczki::text::NextCodePoint(in, i);
    // The range test must come before the cast: U+10041 cut to 16 bits would be found as the
    // letter 'A'.
    auto it = c < 0x10000 ? t.find(static_cast<char16_t>(c)) : t.end();
    out += it == t.end() ? '?' : static_cast<char>(it->second);
  }
  return out;
}

std::u16string utf8_to_utf16(std::string_view in) {
  return paczki::text::Utf8ToUtf16(in);
}

std::string utf16_to_utf8(std::u16string_view in) {
  return paczki::text::Utf16ToUtf8(in);
}

// Turns each run of white space into one space and drops it at both ends, so "  a \t b " gives "a
// b". A pending space is written only when another character follows, which is why none trails.
std::string fold_space(std::string_view in) {
  std::string out;
  bool space = false;
  for (char c : in) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string lower(std::string_view in) {
  std::string out(in);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // UTF-8 bytes are where char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// ---- types ----------------------------------------------------------------------------------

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

// Bit counts as an integer here, so convert_to and write_value take their integer branches for it.
bool TypeDecl::is_integer() const {
  return type == Sql::TinyInt || type == Sql::SmallInt || type == Sql::Int || type == Sql::BigInt ||
         type == Sql::Bit;
}

std::string TypeDecl::text() const {
  // Sizes are in characters for the text types and bytes for the binary ones; kMax is a marker and
  // must never be printed as a number.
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

// Folding and lowercasing first lets "NVARCHAR ( 20 )" split into base "nvarchar" and argument
// "20". An unknown name, or anything after the closing bracket, gives nullopt rather than an
// exception.
std::optional<TypeDecl> parse_type(std::string_view text) {
  std::string t = lower(fold_space(text));
  std::string base = t, arg;
  if (auto p = t.find('('); p != std::string::npos) {
    auto q = t.find(')', p);
    if (q == std::string::npos || q + 1 != t.size()) return std::nullopt;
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
  // "blob" shares the VarBinary entry in the table, so the name itself has to be tested to give it
  // unlimited size; an argument after it is ignored.
  if (base == "blob") {
    d.size = kMax;
  } else if (sized) {
    // A sized type without an argument, such as plain "varchar", has length 1.
    if (arg.empty()) {
      d.size = 1;
    } else if (arg == "max") {
      // The fixed-length types are padded to their size by convert_to, so an unlimited one could
      // not be honoured.
      if (d.type == Sql::Char || d.type == Sql::NChar || d.type == Sql::Binary) return std::nullopt;
      d.size = kMax;
    } else {
      int n = 0;
      auto [ptr, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
      // The pointer test demands that the whole argument was a number: "12x" and "10,2" both fail
      // here, as do zero and negative lengths.
      if (ec != std::errc() || ptr != arg.data() + arg.size() || n <= 0) return std::nullopt;
      d.size = n;
    }
  } else if (!arg.empty() && d.type != Sql::Decimal && d.type != Sql::Float) {
    return std::nullopt;
  }
  return d;
}

// Null gives nullopt, so callers that dereference the result must rule null out first. Bytes come
// back unchanged, not as hex.
std::optional<std::string> Value::as_text() const {
  switch (kind) {
    case Null:
      return std::nullopt;
    case Int:
      return std::to_string(i);
    case Float: {
      char buf[64];
      // Without a format argument to_chars writes the shortest digits that read back as the same
      // double, so 0.1 gives "0.1", and 64 bytes is ample for that.
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f);
      (void)ec;
      return std::string(buf, p);
    }
    case Text:
    case Bytes:
      return s;
  }
  return std::nullopt;
}

namespace {
// Advances by whole code points, so the cut cannot land inside a multi-byte sequence. A text
// shorter than the limit comes back whole.
std::string cut_chars(const std::string& utf8, std::size_t chars) {
  std::size_t i = 0, n = 0;
  while (i < utf8.size() && n < chars) {
    paczki::text::NextCodePoint(utf8, i);
    ++n;
  }
  return utf8.substr(0, i);
}
}  // namespace

// Null passes through for every target type. The result's kind follows the target, and text and
// binary are cut or padded to the declared size, on which write_value relies for its length
// prefixes.
Value convert_to(const Value& v, const TypeDecl& t) {
  if (v.is_null()) return v;
  if (t.is_integer()) {
    // A bit holds only 0 or 1, so 5 and -3 both become 1.
    if (v.kind == Value::Int) return t.type == Sql::Bit ? Value::integer(v.i != 0) : v;
    if (v.kind == Value::Float) return Value::integer(static_cast<std::int64_t>(v.f));
    // Surrounding blanks are tolerated: " 42 " converts to 42.
    std::string s = fold_space(v.s);
    std::int64_t n = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // from_chars stops at the first character it cannot use, so the end test is what rejects
    // "12.5"; empty text fails through the error code. The message quotes the original text, not
    // the folded one.
    if (ec != std::errc() || p != s.data() + s.size())
      throw SqlError(245,
                     "Conversion failed when converting the varchar value '" + v.s + "' to data type int.");
    return Value::integer(t.type == Sql::Bit ? n != 0 : n);
  }
  if (t.type == Sql::Float) {
    if (v.kind == Value::Int) return Value{Value::Float, 0, static_cast<double>(v.i), {}};
    if (v.kind == Value::Float) return v;
    return Value{Value::Float, 0, std::stod(v.s), {}};
  }
  std::string s = *v.as_text();
  if (t.is_binary()) {
    if (t.size != kMax && s.size() > static_cast<std::size_t>(t.size))
      s.resize(static_cast<std::size_t>(t.size));
    // Fixed binary always has its full length: "ab" as binary(4) becomes 61 62 00 00.
    if (t.type == Sql::Binary) s.resize(static_cast<std::size_t>(t.size), '\0');
    return Value::bytes(std::move(s));
  }
  if (t.size != kMax && t.type != Sql::Text && t.type != Sql::NText) {
    // One character is one byte in code page 1250 and one UTF-16 unit for the Polish letters, so
    // counting code points is the server's own length rule here.
    s = cut_chars(s, static_cast<std::size_t>(t.size));
    // Padding counts code points, not UTF-8 bytes: a single two-byte letter in char(3) needs two
    // blanks, though its string already has size 2. The cut above ensures have never exceeds the
    // size, so the unsigned subtraction cannot wrap.
    if (t.type == Sql::Char || t.type == Sql::NChar) {
      std::size_t have = 0;
      for (std::size_t i = 0; i < s.size();) {
        paczki::text::NextCodePoint(s, i);
        ++have;
      }
      s.append(static_cast<std::size_t>(t.size) - have, ' ');
    }
  }
  return Value::text(std::move(s));
}

// ---- wire -----------------------------------------------------------------------------------

namespace {
std::string hex_byte(std::uint8_t b) {
  const char* digits = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 0xF]};
}

[[noreturn]] void short_message() {
  throw SqlError(4002, "The incoming tabular data stream (TDS) protocol stream is incorrect.", 20);
}
}  // namespace

// The length check comes before the pointer moves, so a failed call consumes nothing itself,
// though earlier reads of the same item stay consumed. When streaming, a shortage means more bytes
// may come and raises NeedMore; otherwise it is a protocol error. The result points into the
// reader's buffer and is not a copy.
const std::uint8_t* Reader::take(std::size_t n) {
  if (left() < n) {
    if (streaming_) throw NeedMore{};
    short_message();
  }
  const std::uint8_t* p = p_;
  p_ += n;
  return p;
}
std::uint8_t Reader::u8() {
  return *take(1);
}
std::uint16_t Reader::u16() {
  auto p = take(2);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t Reader::u32() {
  auto p = take(4);
  // Each byte is widened before the shift, since 0x80 or more moved up 24 bits would overflow a
  // signed int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Reader::u64() {
  // Two statements fix the order of the reads; inside one expression the operands of | could be
  // evaluated either way round.
  std::uint64_t lo = u32();
  std::uint64_t hi = u32();
  return lo | (hi << 32);
}
// The argument counts UTF-16 units, so twice as many bytes are consumed. Units are assembled from
// bytes because the buffer may be unaligned.
std::string Reader::ucs2(std::size_t chars) {
  auto p = take(chars * 2);
  std::u16string s(chars, u'\0');
  for (std::size_t i = 0; i < chars; ++i) s[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return utf16_to_utf8(s);
}

// The integer writers shift out the low byte first, which gives little-endian output on any host.
void Writer::u16(std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Writer::u32(std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void Writer::u64(std::uint64_t v) {
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void Writer::raw(const void* p, std::size_t n) {
  auto c = static_cast<const std::uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}
// Writes no length of its own, so the caller must have sent one if the reader needs it.
void Writer::ucs2(std::string_view utf8) {
  for (char16_t c : utf8_to_utf16(utf8)) u16(static_cast<std::uint16_t>(c));
}
// A text longer than its length prefix can count is cut, so the stream stays whole.
void Writer::bvarchar(std::string_view utf8) {
  auto s = utf8_to_utf16(utf8);
  // The prefix counts UTF-16 units, not bytes: a 300-letter text goes out as prefix 255 and 510
  // bytes.
  s.resize(std::min<std::size_t>(s.size(), 0xFF));
  u8(static_cast<std::uint8_t>(s.size()));
  for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
}
// max_chars must not exceed 65535, or the two-byte prefix would no longer match the units that
// follow.
void Writer::usvarchar(std::string_view utf8, std::size_t max_chars) {
  auto s = utf8_to_utf16(utf8);
  s.resize(std::min(s.size(), max_chars));
  u16(static_cast<std::uint16_t>(s.size()));
  for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
}

// Turns wire sizes in bytes into declared sizes in characters, so a wide type halves its maximum:
// 0xE7 with 40 bytes is nvarchar(20). A partially length-prefixed type has no byte count to use
// and gets kMax instead.
TypeDecl WireType::decl() const {
  auto n = static_cast<int>(max);
  switch (id) {
    case 0x30:
      return {Sql::TinyInt, 0};
    case 0x34:
      return {Sql::SmallInt, 0};
    case 0x38:
      return {Sql::Int, 0};
    case 0x7F:
      return {Sql::BigInt, 0};
    case 0x32:
      return {Sql::Bit, 0};
    case 0x26:
      // This one id covers all integer widths, and only the maximum length tells them apart.
      return {max == 1 ? Sql::TinyInt : max == 2 ? Sql::SmallInt : max == 8 ? Sql::BigInt : Sql::Int, 0};
    case 0x68:
      return {Sql::Bit, 0};
    case 0x3B:
    case 0x3E:
    case 0x6D:
      return {Sql::Float, 0};
    case 0x6A:
    case 0x6C:
      return {Sql::Decimal, 0};
    case 0xA7:
      return {Sql::VarChar, plp ? kMax : n};
    case 0xAF:
      return {Sql::Char, n};
    case 0xE7:
      return {Sql::NVarChar, plp ? kMax : n / 2};
    case 0xEF:
      return {Sql::NChar, n / 2};
    case 0xA5:
      return {Sql::VarBinary, plp ? kMax : n};
    case 0xAD:
      return {Sql::Binary, n};
    case 0x23:
      return {Sql::Text, 0};
    case 0x63:
      return {Sql::NText, 0};
    case 0x22:
      return {Sql::Image, 0};
    case 0x1F:
      return {Sql::Null, 0};
    default:
      return {Sql::Other, 0};
  }
}

// Must consume exactly the bytes the id calls for, since nothing in the stream marks where the
// description ends. That is also why an unknown id has to throw: its length cannot be guessed.
WireType read_type_info(Reader& r, bool in_colmetadata) {
  WireType t;
  t.id = r.u8();
  switch (t.id) {
    case 0x1F:
      t.max = 0;
      break;
    case 0x30:
    case 0x32:
      t.max = 1;
      break;
    case 0x34:
      t.max = 2;
      break;
    case 0x38:
    case 0x3B:
    case 0x3A:
    case 0x7A:
      t.max = 4;
      break;
    case 0x7F:
    case 0x3E:
    case 0x3D:
    case 0x3C:
      t.max = 8;
      break;
    case 0x26:
    case 0x68:
    case 0x6D:
    case 0x6E:
    case 0x6F:
    case 0x24:
      t.max = r.u8();
      break;
    case 0x6A:
    case 0x6C:
      t.max = r.u8();
      t.precision = r.u8();
      t.scale = r.u8();
      break;
    case 0x28:
      break;
    case 0x29:
    case 0x2A:
    case 0x2B:
      t.scale = r.u8();
      break;
    case 0xA7:
    case 0xAF:
    case 0xE7:
    case 0xEF:
      t.max = r.u16();
      // The five collation bytes are skipped, not kept; text_value decodes narrow text as code
      // page 1250 whatever they say.
      r.take(5);
      // A maximum of 0xFFFF is not a length but the sign that values arrive in chunks, which sends
      // read_value down its first branch.
      t.plp = t.max == 0xFFFF;
      break;
    case 0xA5:
    case 0xAD:
      t.max = r.u16();
      t.plp = t.max == 0xFFFF;
      break;
    case 0x23:
    case 0x63:
    case 0x22:
      t.max = r.u32();
      // Image is the one id of the three without a collation, being binary.
      if (t.id != 0x22) r.take(5);
      // Column descriptions also carry the table name in counted parts; parameters do not, so a
      // wrong flag would shift all later reads.
      if (in_colmetadata) {
        auto parts = r.u8();
        for (int k = 0; k < parts; ++k) r.usvarchar();
      }
      break;
    default:
      throw SqlError(8009,
                     "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is "
                     "incorrect. Data type 0x" +
                         hex_byte(t.id) + " is unknown.");
  }
  return t;
}

namespace {
// Picks the decoding from the type id: wide ids as little-endian UTF-16, binary ids untouched, the
// rest as code page 1250. n is in bytes, and an odd last byte of wide text is dropped.
Value text_value(const WireType& t, const std::uint8_t* p, std::size_t n) {
  std::string_view raw(reinterpret_cast<const char*>(p), n);
  if (t.id == 0xE7 || t.id == 0xEF || t.id == 0x63) {
    std::u16string s(n / 2, u'\0');
    for (std::size_t i = 0; i < n / 2; ++i) s[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    return Value::text(utf16_to_utf8(s));
  }
  if (t.id == 0xA5 || t.id == 0xAD || t.id == 0x22) return Value::bytes(std::string(raw));
  return Value::text(cp1250_to_utf8(raw));
}

std::int64_t le_int(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  // Copies the sign bit into the unused upper bytes: FE FF reads as 0xFFFE and becomes -2.
  // Eight-byte values skip this, as they are already full and a shift by 64 is undefined.
  if (n < 8 && n > 0 && (p[n - 1] & 0x80)) v |= ~0ULL << (8 * n);
  return static_cast<std::int64_t>(v);
}

// Needs at least one byte, and four or eight for floats; read_value guarantees this by treating
// length zero as null and rejecting other float lengths.
Value fixed_value(const WireType& t, const std::uint8_t* p, std::size_t n) {
  switch (t.id) {
    case 0x30:
    case 0x32:
    case 0x68:
      return Value::integer(p[0]);
    case 0x34:
    case 0x38:
    case 0x7F:
    case 0x26:
      return Value::integer(le_int(p, n));
    case 0x3B:
    case 0x3E:
    case 0x6D: {
      if (n == 4) {
        float f;
        // memcpy avoids an unaligned read, but takes the bytes in host order, so this relies on a
        // little-endian machine.
        std::memcpy(&f, p, 4);
        return Value{Value::Float, 0, f, {}};
      }
      double d;
      std::memcpy(&d, p, 8);
      return Value{Value::Float, 0, d, {}};
    }
    case 0x6A:
    case 0x6C: {
      // The first byte is the sign, 0 for negative, and the magnitude follows low byte first. With
      // scale 2, the bytes 01 39 30 00 00 give 12345 and then 123.45.
      std::uint64_t mag = 0;
      for (std::size_t i = 1; i < n && i < 9; ++i) mag |= static_cast<std::uint64_t>(p[i]) << (8 * (i - 1));
      double d = static_cast<double>(mag);
      for (int k = 0; k < t.scale; ++k) d /= 10;
      if (p[0] == 0) d = -d;
      // With no decimals the integer is returned directly, because a double cannot hold every
      // whole number above 2^53.
      if (t.scale == 0)
        return Value::integer(p[0] == 0 ? -static_cast<std::int64_t>(mag) : static_cast<std::int64_t>(mag));
      return Value{Value::Float, 0, d, {}};
    }
    default:
      return Value::bytes(std::string(reinterpret_cast<const char*>(p), n));
  }
}
}  // namespace

// The type must be the one read_type_info returned for this value, as the bytes do not describe
// themselves. in_row matters only for the 0x23, 0x63 and 0x22 types.
Value read_value(Reader& r, const WireType& t, bool in_row) {
  if (t.plp) {
    std::uint64_t total = r.u64();
    // All ones means null, and one less means the total is unknown, in which case nothing is
    // reserved and the chunks alone decide the size.
    if (total == ~0ULL) return Value::null();
    std::string data;
    // The announced total is the sender's word; only what has arrived is reserved.
    if (total != ~0ULL - 1) data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, r.left())));
    // Chunks are joined before decoding because a boundary may fall in the middle of a UTF-16
    // unit. A chunk of length zero ends the value.
    for (;;) {
      std::uint32_t n = r.u32();
      if (n == 0) break;
      auto p = r.take(n);
      data.append(reinterpret_cast<const char*>(p), n);
    }
    return text_value(t, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }
  switch (t.id) {
    case 0x1F:
      return Value::null();
    case 0x30:
    case 0x32:
    case 0x34:
    case 0x38:
    case 0x3B:
    case 0x3A:
    case 0x7A:
    case 0x7F:
    case 0x3E:
    case 0x3D:
    case 0x3C:
      // These ids have no length byte and so cannot be null; the width set by read_type_info is
      // the only guide.
      return fixed_value(t, r.take(t.max), t.max);
    case 0x26:
    case 0x68:
    case 0x6D:
    case 0x6E:
    case 0x6F:
    case 0x24:
    case 0x6A:
    case 0x6C:
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B: {
      std::size_t n = r.u8();
      if (n == 0) return Value::null();
      // An integer or float of any other length has no value to read.
      if ((t.id == 0x26 && n != 1 && n != 2 && n != 4 && n != 8) || (t.id == 0x6D && n != 4 && n != 8))
        throw SqlError(
            8016,
            "The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is "
            "incorrect. Data type 0x" +
                hex_byte(t.id) + " has an invalid data length or metadata length.");
      return fixed_value(t, r.take(n), n);
    }
    case 0xA7:
    case 0xAF:
    case 0xE7:
    case 0xEF:
    case 0xA5:
    case 0xAD: {
      std::size_t n = r.u16();
      // Null has its own marker, so length 0 remains an empty string.
      if (n == 0xFFFF) return Value::null();
      return text_value(t, r.take(n), n);
    }
    case 0x23:
    case 0x63:
    case 0x22: {
      if (in_row) {
        std::size_t ptr = r.u8();
        if (ptr == 0) return Value::null();
        // In a row the data is preceded by a pointer of the given length and eight further bytes,
        // none of which is used. Parameters start straight at the four-byte length.
        r.take(ptr + 8);
      }
      std::uint32_t n = r.u32();
      if (n == 0xFFFFFFFF) return Value::null();
      return text_value(t, r.take(n), n);
    }
    default:
      throw SqlError(8009, "Unsupported data type.");
  }
}

// Numbers are announced with ids whose values carry a length byte, so that write_value can send
// null as length 0. Any change here needs the same change in write_value and plp_type.
void write_type_info(Writer& w, const TypeDecl& t) {
  // kMax is tested before n is used, so callers may pass a doubled size without caring that
  // doubling the marker is meaningless.
  auto len16 = [&](int n) { w.u16(t.size == kMax ? 0xFFFF : static_cast<std::uint16_t>(n)); };
  switch (t.type) {
    case Sql::TinyInt:
      w.u8(0x26);
      w.u8(1);
      break;
    case Sql::SmallInt:
      w.u8(0x26);
      w.u8(2);
      break;
    case Sql::Int:
      w.u8(0x26);
      w.u8(4);
      break;
    case Sql::BigInt:
      w.u8(0x26);
      w.u8(8);
      break;
    case Sql::Bit:
      w.u8(0x68);
      w.u8(1);
      break;
    case Sql::Float:
    case Sql::Decimal:
      w.u8(0x6D);
      w.u8(8);
      break;
    case Sql::VarChar:
    case Sql::Text:
    case Sql::Null:
    case Sql::Other:
      w.u8(0xA7);
      if (t.type == Sql::VarChar)
        len16(t.size);
      else
        w.u16(0xFFFF);
      w.raw(kCollation, 5);
      break;
    case Sql::Char:
      w.u8(0xAF);
      w.u16(static_cast<std::uint16_t>(t.size));
      w.raw(kCollation, 5);
      break;
    case Sql::NVarChar:
    case Sql::NText:
      w.u8(0xE7);
      if (t.type == Sql::NVarChar)
        len16(t.size * 2);
      else
        w.u16(0xFFFF);
      w.raw(kCollation, 5);
      break;
    case Sql::NChar:
      w.u8(0xEF);
      w.u16(static_cast<std::uint16_t>(t.size * 2));
      w.raw(kCollation, 5);
      break;
    case Sql::VarBinary:
    case Sql::Image:
      w.u8(0xA5);
      if (t.type == Sql::VarBinary)
        len16(t.size);
      else
        w.u16(0xFFFF);
      break;
    case Sql::Binary:
      w.u8(0xAD);
      w.u16(static_cast<std::uint16_t>(t.size));
      break;
  }
}

namespace {
// Must be true for exactly the types that write_type_info announces with length 0xFFFF; otherwise
// the client would expect chunks and get a two-byte length, or the reverse.
bool plp_type(const TypeDecl& t) {
  return t.size == kMax || t.type == Sql::Text || t.type == Sql::NText || t.type == Sql::Image ||
         t.type == Sql::Null || t.type == Sql::Other;
}
}  // namespace

// Three layouts are possible: a length byte for numbers, chunks for unlimited types and a two-byte
// length for the rest. Conversion comes before the first byte is written, so a failed one adds
// nothing for this value.
void write_value(Writer& w, const TypeDecl& t, const Value& given) {
  if (t.is_integer() || t.type == Sql::Float || t.type == Sql::Decimal) {
    if (given.is_null()) {
      w.u8(0);
      return;
    }
    Value v = convert_to(given, t);
    switch (t.type) {
      case Sql::TinyInt:
      case Sql::Bit:
        w.u8(1);
        w.u8(static_cast<std::uint8_t>(v.i));
        break;
      case Sql::SmallInt:
        w.u8(2);
        w.u16(static_cast<std::uint16_t>(v.i));
        break;
      case Sql::Int:
        w.u8(4);
        w.u32(static_cast<std::uint32_t>(v.i));
        break;
      case Sql::BigInt:
        w.u8(8);
        w.u64(static_cast<std::uint64_t>(v.i));
        break;
      default: {
        w.u8(8);
        double d = v.kind == Value::Float ? v.f : static_cast<double>(v.i);
        w.raw(&d, 8);
      }
    }
    return;
  }
  std::string data;
  if (!given.is_null()) {
    Value v = convert_to(given, t);
    if (t.is_binary()) {
      data = v.s;
    } else if (t.is_wide()) {
      auto u = utf8_to_utf16(v.s);
      // Sized in bytes and filled low byte first, as the wire expects, whatever the host's order.
      data.resize(u.size() * 2);
      for (std::size_t i = 0; i < u.size(); ++i) {
        data[2 * i] = static_cast<char>(u[i] & 0xFF);
        data[2 * i + 1] = static_cast<char>(u[i] >> 8);
      }
    } else {
      data = utf8_to_cp1250(v.s);
    }
  }
  if (plp_type(t)) {
    if (given.is_null()) {
      // Eight bytes of all ones stand for null; an empty value instead sends total 0 followed
      // directly by the closing zero chunk.
      w.u64(~0ULL);
      return;
    }
    w.u64(data.size());
    // Chunks hold at most 1 MiB, so 2.5 MiB goes out as 1, 1 and 0.5 before the zero that ends the
    // value.
    constexpr std::size_t chunk = 1 << 20;
    for (std::size_t off = 0; off < data.size(); off += chunk) {
      std::size_t n = std::min(chunk, data.size() - off);
      w.u32(static_cast<std::uint32_t>(n));
      w.raw(data.data() + off, n);
    }
    w.u32(0);
    return;
  }
  if (given.is_null()) {
    w.u16(0xFFFF);
    return;
  }
  w.u16(static_cast<std::uint16_t>(data.size()));
  w.raw(data.data(), data.size());
}

// ---- tokens ---------------------------------------------------------------------------------

namespace {
constexpr std::size_t kMaxMessage = 2047;
}  // namespace

void Response::error_token(const SqlError& e, const std::string& proc) {
  // The token's length precedes its content, so the content is built aside first. The caps on the
  // three texts keep it far below what two bytes can count: at most 4638 bytes.
  Writer body;
  body.u32(static_cast<std::uint32_t>(e.number));
  body.u8(1);
  body.u8(static_cast<std::uint8_t>(e.severity));
  // Messages that quote a statement stay within SQL Server's message length.
  body.usvarchar(e.what(), kMaxMessage);
  body.bvarchar("paczki-tds");
  body.bvarchar(proc);
  body.u32(1);
  w.u8(0xAA);
  w.u16(static_cast<std::uint16_t>(body.b.size()));
  w.raw(body.b.data(), body.b.size());
  // Remembered for the next done call, which adds the error bit to its status.
  error = true;
}

// Has the same layout as an error token but severity 0, and leaves the error flag alone, so the
// statement still counts as successful.
void Response::info(int number, const std::string& text) {
  Writer body;
  body.u32(static_cast<std::uint32_t>(number));
  body.u8(1);
  body.u8(0);
  body.usvarchar(text, kMaxMessage);
  body.bvarchar("paczki-tds");
  body.bvarchar("");
  body.u32(1);
  w.u8(0xAB);
  w.u16(static_cast<std::uint16_t>(body.b.size()));
  w.raw(body.b.data(), body.b.size());
}

namespace {
// TDS 7.1 has no (max) types: such columns go out as text, ntext or image.
bool legacy_long(const TypeDecl& t) {
  return t.size == kMax || t.type == Sql::Text || t.type == Sql::NText || t.type == Sql::Image;
}

// Goes with legacy_value, and both must be chosen by the same legacy_long test.
void legacy_type_info(Writer& w, const TypeDecl& t, bool in_colmetadata) {
  w.u8(t.is_binary() ? 0x22 : t.is_wide() ? 0x63 : 0x23);
  w.u32(0x7FFFFFFF);
  if (!t.is_binary()) w.raw(kCollation, 5);
  // An empty table name, which only column descriptions carry.
  if (in_colmetadata) w.u16(0);
}

void legacy_value(Writer& w, const TypeDecl& t, const Value& v, bool in_row) {
  if (v.is_null()) {
    // The null marker depends on the place: in a row a zero pointer length, elsewhere a length of
    // all ones. read_value expects the same two forms.
    if (in_row) {
      w.u8(0);
    } else {
      w.u32(0xFFFFFFFF);
    }
    return;
  }
  // Null has been dealt with, so the optional is set. No size limit is applied because the types
  // sent this way have none.
  std::string data = *v.as_text();
  if (t.is_wide()) {
    auto u = utf8_to_utf16(data);
    data.assign(u.size() * 2, '\0');
    for (std::size_t i = 0; i < u.size(); ++i) {
      data[2 * i] = static_cast<char>(u[i] & 0xFF);
      data[2 * i + 1] = static_cast<char>(u[i] >> 8);
    }
  } else if (!t.is_binary()) {
    data = utf8_to_cp1250(data);
  }
  if (in_row) {
    // A pointer length of 16, then 24 zero bytes: the 16 of the pointer and the eight that follow
    // it. Clients skip over them to reach the length.
    w.u8(16);
    for (int k = 0; k < 24; ++k) w.u8(0);
  }
  w.u32(static_cast<std::uint32_t>(data.size()));
  w.raw(data.data(), data.size());
}
}  // namespace

void Response::colmetadata(const std::vector<Column>& cols) {
  w.u8(0x81);
  w.u16(static_cast<std::uint16_t>(cols.size()));
  for (const auto& c : cols) {
    if (tds71) {
      w.u16(0);
    } else {
      w.u32(0);
    }
    std::uint16_t flags = 0x0008;  // updatable when unknown
    if (c.nullable) flags |= 0x0001;
    // An identity column cannot be written by the client, so the updatable bit is cleared: a
    // non-null one ends up as 0x0010.
    if (c.identity) flags = static_cast<std::uint16_t>((flags & ~0x0008) | 0x0010);
    w.u16(flags);
    // rows repeats this test for each value; if the two ever differed, the client would misread
    // the row data.
    if (tds71 && legacy_long(c.type)) {
      legacy_type_info(w, c.type, true);
    } else {
      write_type_info(w, c.type);
    }
    w.bvarchar(c.name);
  }
}

void Response::result(const ResultSet& rs, bool in_proc) {
  // A value that fails to convert must not leave half a row in the stream.
  std::size_t start = w.b.size();
  try {
    rows(rs);
  } catch (...) {
    // Cuts back to before the column description, so the caller can follow with an error token as
    // if the result had never begun.
    w.b.resize(start);
    throw;
  }
  // The status always promises more, so the caller has to send another done token to close the
  // response.
  done(in_proc ? kDoneInProc : kDone, kDoneMore | kDoneCount, rs.rows.size());
}

// Each row must hold at least as many values as there are columns, since they are indexed without
// a check.
void Response::rows(const ResultSet& rs) {
  colmetadata(rs.columns);
  for (const auto& row : rs.rows) {
    w.u8(0xD1);
    for (std::size_t i = 0; i < rs.columns.size(); ++i) {
      if (tds71 && legacy_long(rs.columns[i].type)) {
        legacy_value(w, rs.columns[i].type, row[i], true);
      } else {
        write_value(w, rs.columns[i].type, row[i]);
      }
    }
  }
}

// Takes the pending error flag into this status and clears it, so one failure marks one done
// token. Error tokens must therefore be written before the done they belong to.
void Response::done(std::uint8_t token, std::uint16_t status, std::uint64_t count) {
  if (error) status |= kDoneError;
  w.u8(token);
  w.u16(status);
  w.u16(token == kDoneProc || token == kDoneInProc ? 0xE0 : 0xC1);
  // The older protocol has a four-byte row count; sending eight would put the client out of step.
  if (tds71) {
    w.u32(static_cast<std::uint32_t>(count));
  } else {
    w.u64(count);
  }
  error = false;
}

void Response::return_status(std::int32_t v) {
  w.u8(0x79);
  w.u32(static_cast<std::uint32_t>(v));
}

void Response::return_value(std::uint16_t ordinal, const std::string& name, const TypeDecl& t,
                            const Value& v) {
  w.u8(0xAC);
  w.u16(ordinal);
  w.bvarchar(name);
  w.u8(0x01);
  if (tds71) {
    w.u16(0);
  } else {
    w.u32(0);
  }
  w.u16(0x0001);
  // A parameter is not in a row, so both calls pass false and leave out the table name and the
  // pointer.
  if (tds71 && legacy_long(t)) {
    legacy_type_info(w, t, false);
    legacy_value(w, t, v, false);
    return;
  }
  write_type_info(w, t);
  write_value(w, t, v);
}

void Response::envchange_text(std::uint8_t type, const std::string& now, const std::string& before) {
  Writer body;
  body.u8(type);
  body.bvarchar(now);
  body.bvarchar(before);
  w.u8(0xE3);
  w.u16(static_cast<std::uint16_t>(body.b.size()));
  w.raw(body.b.data(), body.b.size());
}

void Response::envchange_bytes(std::uint8_t type, const Bytes& now, const Bytes& before) {
  w.u8(0xE3);
  // The 3 covers the type byte and the two length bytes: five new bytes and no old ones make 8.
  // Neither array may exceed 255 bytes, as its length is a single byte.
  w.u16(static_cast<std::uint16_t>(3 + now.size() + before.size()));
  w.u8(type);
  w.u8(static_cast<std::uint8_t>(now.size()));
  w.raw(now.data(), now.size());
  w.u8(static_cast<std::uint8_t>(before.size()));
  w.raw(before.data(), before.size());
}

// ---- SQLite ---------------------------------------------------------------------------------

void throw_sqlite(sqlite3* db) {
  // SQLite keeps only the latest error of a connection, so this must run before any other call on
  // db.
  int code = sqlite3_extended_errcode(db);
  std::string msg = sqlite3_errmsg(db);
  // The low byte of an extended code is its primary code, so 517 (busy snapshot) counts as busy,
  // 5, and 2067 (unique) as constraint, 19.
  if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED)
    throw SqlError(1222, "Lock request time out period exceeded. (" + msg + ")");
  if ((code & 0xFF) == SQLITE_CONSTRAINT) throw SqlError(2627, "Violation of a constraint: " + msg + ".", 14);
  throw SqlError(50000, "SQLite: " + msg);
}

Stmt::Stmt(sqlite3* db, const std::string& sql) : db_(db) {
  // Only the first statement in sql is compiled, and the rest is ignored. On failure SQLite leaves
  // no statement behind, so throwing here leaks nothing although the destructor will not run.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s_, nullptr) != SQLITE_OK)
    throw_sqlite(db);
}
Stmt::~Stmt() {
  sqlite3_finalize(s_);
}

// Parameters are numbered from 1, while column counts from 0.
void Stmt::bind(int i, const Value& v) {
  int rc = SQLITE_OK;
  switch (v.kind) {
    case Value::Null:
      rc = sqlite3_bind_null(s_, i);
      break;
    case Value::Int:
      rc = sqlite3_bind_int64(s_, i, v.i);
      break;
    case Value::Float:
      rc = sqlite3_bind_double(s_, i, v.f);
      break;
    case Value::Text:
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may be gone by the time step runs.
      rc = sqlite3_bind_text(s_, i, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
    case Value::Bytes:
      rc = sqlite3_bind_blob(s_, i, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
      break;
  }
  if (rc != SQLITE_OK) throw_sqlite(db_);
}

// True means a row is ready for column; false means the statement has finished.
bool Stmt::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw_sqlite(db_);
}

// Resetting alone keeps the old bindings; clearing them makes a parameter left unbound on the next
// run null instead of a stale value. The result of the reset is ignored because it only repeats an
// error that step has already thrown.
void Stmt::reset() {
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
}

int Stmt::columns() const {
  return sqlite3_column_count(s_);
}

Value Stmt::column(int i) const {
  // The type has to be asked before the value is fetched, since a fetch may convert the column in
  // place.
  switch (sqlite3_column_type(s_, i)) {
    case SQLITE_NULL:
      return Value::null();
    case SQLITE_INTEGER:
      return Value::integer(sqlite3_column_int64(s_, i));
    case SQLITE_FLOAT:
      return Value{Value::Float, 0, sqlite3_column_double(s_, i), {}};
    case SQLITE_BLOB: {
      auto p = static_cast<const char*>(sqlite3_column_blob(s_, i));
      // SQLite returns a null pointer for an empty blob, which a std::string may not be built
      // from. The copy is needed because the pointer dies with the next step or reset.
      return Value::bytes(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s_, i))));
    }
    default: {
      auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
      // Taking the length from SQLite keeps any zero bytes inside the text. The pointer was
      // fetched first, so the count is that of its UTF-8 form.
      return Value::text(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s_, i))));
    }
  }
}

// Runs all statements in the string and discards any rows, so it suits schema and transaction
// commands. Unlike throw_sqlite it reports every failure as 50000, locks and constraints included.
void sql_exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    // The message is copied before SQLite's buffer is freed, as the exception outlives it.
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    throw SqlError(50000, "SQLite: " + msg);
  }
}

}  // namespace tds_standin
