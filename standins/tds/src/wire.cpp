// The protocol's primitives (little-endian integers, UCS-2 texts) and the TYPE_INFO that describes
// a parameter's or column's type on the wire, read and written.
#include <algorithm>

#include "internal.h"

namespace tds_standin {

// The braces build a string of two characters, high digit first: 0x6F gives "6F".
std::string hex_byte(std::uint8_t b) {
  const char* digits = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 0xF]};
}

namespace {
[[noreturn]] void short_message() {
  throw SqlError(4002, "The incoming tabular data stream (TDS) protocol stream is incorrect.", 20);
}
}  // namespace

// Bounds check for the reads below. In streaming mode a shortage throws NeedMore, otherwise it is
// a protocol error. The failing call moves nothing, but fields read before it stay consumed, so a
// retry must start from a saved position. The returned pointer refers to the reader's buffer and
// is not a copy.
const std::uint8_t* Reader::take(std::size_t n) {
  if (left() < n) {
    if (streaming_) throw NeedMore{};
    short_message();
  }
  const std::uint8_t* p = cursor_;
  cursor_ += n;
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
  // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
  // overflow when shifted by 24.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Reader::u64() {
  // Two separate statements fix the order, low half first; within one expression the compiler
  // could call u32() in either order.
  std::uint64_t lo = u32();
  std::uint64_t hi = u32();
  return lo | (hi << 32);
}
// The argument counts UTF-16 units, so twice as many bytes are consumed. The result is UTF-8.
std::string Reader::ucs2(std::size_t chars) {
  auto p = take(chars * 2);
  std::u16string s(chars, u'\0');
  for (std::size_t i = 0; i < chars; ++i) s[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  return utf16_to_utf8(s);
}

// Shifting gives the low byte first on any host: 0x0415 goes out as 15 04.
void Writer::u16(std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Writer::u32(std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void Writer::u64(std::uint64_t v) {
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void Writer::raw(const void* p, std::size_t n) {
  auto c = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), c, c + n);
}
// Writes no length, so the receiver must learn it from elsewhere; bvarchar and usvarchar write
// their own.
void Writer::ucs2(std::string_view utf8) {
  for (char16_t c : utf8_to_utf16(utf8)) u16(static_cast<std::uint16_t>(c));
}
// A text longer than its length prefix can count is cut, so the stream stays whole.
void Writer::bvarchar(std::string_view utf8) {
  auto s = utf8_to_utf16(utf8);
  s.resize(std::min<std::size_t>(s.size(), 0xFF));
  u8(static_cast<std::uint8_t>(s.size()));
  for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
}
void Writer::usvarchar(std::string_view utf8, std::size_t max_chars) {
  auto s = utf8_to_utf16(utf8);
  // The limit applies to UTF-16 units after conversion, not to UTF-8 bytes. max_chars must not
  // exceed 0xFFFF, or the prefix below could not hold the count.
  s.resize(std::min(s.size(), max_chars));
  u16(static_cast<std::uint16_t>(s.size()));
  for (char16_t c : s) u16(static_cast<std::uint16_t>(c));
}

// Turns a type as received into a declaration that write_type_info can send back. Lengths become
// characters here, while max stays in bytes for the wide types.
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
      // One id serves integers of several widths, so the width picks the type; a width other than
      // 1, 2 or 8 is taken as int.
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
      // Two bytes make one character: a max of 60 becomes nvarchar(30), and write_type_info
      // doubles it again. The plp test comes first because 0xFFFF is a marker, not a length to
      // halve.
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

// Must consume exactly the bytes of the description, since the next read starts right behind it.
// An unknown id throws, because without its layout nothing after it could be located.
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
      // No length or scale follows this id; its values bring their own length byte.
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
      // Skips the five collation bytes without keeping them, so text_value decodes non-wide text
      // as code page 1250 whatever collation was declared.
      r.take(5);
      // A declared length of 0xFFFF is a marker that the value comes in chunks, which sends
      // read_value down its plp path.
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
      // Binary data has no collation, so skipping five bytes for 0x22 would eat into what follows.
      if (t.id != 0x22) r.take(5);
      if (in_colmetadata) {
        auto parts = r.u8();
        // The name parts are read just to move past them.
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

// Announces types in the form write_value uses. Integers, bits and floats take ids whose values
// start with a length byte, so null can be sent as length 0. The widths given here must equal the
// lengths written there.
void write_type_info(Writer& w, const TypeDecl& t) {
  // Tests t.size and not n, because the wide types pass a doubled size that would no longer equal
  // kMax.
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
      // Decimal is announced as an eight-byte float, so its precision and scale are not sent.
      w.u8(0x6D);
      w.u8(8);
      break;
    case Sql::VarChar:
    case Sql::Text:
    case Sql::Null:
    case Sql::Other:
      // Null and Other have no wire type of their own here and go out as varchar with length
      // 0xFFFF, in step with plp_type.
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
      // The wire length is in bytes, so nchar(10) is announced as 20.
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

}  // namespace tds_standin
