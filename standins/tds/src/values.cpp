// Values on the wire: a parameter's or column's data read by its TYPE_INFO, and written by its
// declared type.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace tds_standin {

namespace {
// Picks the decoding by type id: two-byte units for the wide types, raw bytes for the binary ones,
// and code page 1250 for the rest. Character data ends up as UTF-8 in the Value.
Value text_value(const WireType& t, const std::uint8_t* p, std::size_t n) {
  std::string_view raw(reinterpret_cast<const char*>(p), n);
  if (t.id == 0xE7 || t.id == 0xEF || t.id == 0x63) {
    // The length is in bytes, so it is halved to get units; an odd last byte is ignored.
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
  // Copies the sign bit into the unused high bytes: FE FF gives 0xFFFE, then -2. The n < 8 test
  // avoids a shift by 64, which is undefined, and n > 0 protects p[n - 1].
  if (n < 8 && n > 0 && (p[n - 1] & 0x80)) v |= ~0ULL << (8 * n);
  return static_cast<std::int64_t>(v);
}

// Expects at least one byte. read_value ensures that by turning a zero length into null before
// calling.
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
        // memcpy is used because p may be unaligned. The bytes are taken in host order, so this
        // relies on a little-endian host.
        std::memcpy(&f, p, 4);
        return Value{Value::Float, 0, f, {}};
      }
      double d;
      std::memcpy(&d, p, 8);
      return Value{Value::Float, 0, d, {}};
    }
    case 0x6A:
    case 0x6C: {
      // Byte 0 is the sign, with 0 meaning negative, and the magnitude follows from the lowest
      // byte up. For 01 39 30 00 00 with scale 2, the magnitude is 0x3039 = 12345 and the result
      // 123.45.
      std::uint64_t mag = 0;
      for (std::size_t i = 1; i < n && i < 9; ++i) mag |= static_cast<std::uint64_t>(p[i]) << (8 * (i - 1));
      double d = static_cast<double>(mag);
      for (int k = 0; k < t.scale; ++k) d /= 10;
      if (p[0] == 0) d = -d;
      // With no fraction the value stays an integer, because a double cannot hold every whole
      // number above 2^53.
      if (t.scale == 0)
        return Value::integer(p[0] == 0 ? -static_cast<std::int64_t>(mag) : static_cast<std::int64_t>(mag));
      return Value{Value::Float, 0, d, {}};
    }
    default:
      return Value::bytes(std::string(reinterpret_cast<const char*>(p), n));
  }
}
}  // namespace

// The WireType must be the one read_type_info returned for this value: its id, max and plp flag
// decide how many bytes are consumed, and a mismatch would misplace every later read.
Value read_value(Reader& r, const WireType& t, bool in_row) {
  if (t.plp) {
    std::uint64_t total = r.u64();
    if (total == ~0ULL) return Value::null();
    std::string data;
    // The announced total is the sender's word; only what has arrived is reserved.
    if (total != ~0ULL - 1) data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(total, r.left())));
    for (;;) {
      std::uint32_t n = r.u32();
      // A zero-length chunk ends the value; the announced total is not used to find the end.
      if (n == 0) break;
      auto p = r.take(n);
      data.append(reinterpret_cast<const char*>(p), n);
    }
    // Decoding waits until the chunks are joined, since a chunk border may fall inside a two-byte
    // unit.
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
      // These types have no length before the value, so the width comes from read_type_info.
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
      // Only 0xFFFF means null here; a length of 0 is an empty text or binary value.
      if (n == 0xFFFF) return Value::null();
      return text_value(t, r.take(n), n);
    }
    case 0x23:
    case 0x63:
    case 0x22: {
      if (in_row) {
        std::size_t ptr = r.u8();
        if (ptr == 0) return Value::null();
        // Skips the pointer and the 8 bytes after it, for example 16 + 8 = 24 bytes, to reach the
        // data length.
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

namespace {
// Has to match the types for which write_type_info announces a length of 0xFFFF, because that
// length tells the client to expect chunks.
bool plp_type(const TypeDecl& t) {
  return t.size == kMax || t.type == Sql::Text || t.type == Sql::NText || t.type == Sql::Image ||
         t.type == Sql::Null || t.type == Sql::Other;
}
}  // namespace

void write_value(Writer& w, const TypeDecl& t, const Value& given) {
  if (t.is_integer() || t.type == Sql::Float || t.type == Sql::Decimal) {
    if (given.is_null()) {
      w.u8(0);
      return;
    }
    // Conversion comes before the length byte, so a failure here leaves nothing of this value in
    // the stream. Earlier columns of the row are removed by Response::result.
    Value v = convert_to(given, t);
    switch (t.type) {
      case Sql::TinyInt:
      case Sql::Bit:
        w.u8(1);
        w.u8(static_cast<std::uint8_t>(v.int_value));
        break;
      case Sql::SmallInt:
        w.u8(2);
        w.u16(static_cast<std::uint16_t>(v.int_value));
        break;
      case Sql::Int:
        w.u8(4);
        w.u32(static_cast<std::uint32_t>(v.int_value));
        break;
      case Sql::BigInt:
        w.u8(8);
        w.u64(static_cast<std::uint64_t>(v.int_value));
        break;
      default: {
        w.u8(8);
        double d = v.kind == Value::Float ? v.float_value : static_cast<double>(v.int_value);
        // The double goes out in host byte order, which matches the wire on a little-endian host.
        w.raw(&d, 8);
      }
    }
    return;
  }
  std::string data;
  if (!given.is_null()) {
    Value v = convert_to(given, t);
    if (t.is_binary()) {
      data = v.content;
    } else if (t.is_wide()) {
      auto u = utf8_to_utf16(v.content);
      data.resize(u.size() * 2);
      for (std::size_t i = 0; i < u.size(); ++i) {
        data[2 * i] = static_cast<char>(u[i] & 0xFF);
        data[2 * i + 1] = static_cast<char>(u[i] >> 8);
      }
    } else {
      data = utf8_to_cp1250(v.content);
    }
  }
  if (plp_type(t)) {
    if (given.is_null()) {
      w.u64(~0ULL);
      return;
    }
    // The total comes first, then chunks of at most 1048576 bytes, then a zero. 2500000 bytes go
    // out as 1048576, 1048576 and 402848. An empty value has no chunks, just total 0 and the
    // closing zero, which keeps it distinct from null.
    w.u64(data.size());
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
  // Counts encoded bytes, not characters: "gęś" gives 3 as varchar and 6 as nvarchar.
  w.u16(static_cast<std::uint16_t>(data.size()));
  w.raw(data.data(), data.size());
}

}  // namespace tds_standin
