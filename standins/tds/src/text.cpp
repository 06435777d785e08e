// Texts of the stand-in: code page 1250 and UTF-16 against the UTF-8 kept in SQLite, and the
// folding that statement texts are compared in.
#include <iconv.h>

#include <array>
#include <cctype>
#include <map>

#include "common/text.h"
#include "internal.h"

namespace tds_standin {

// Polish_CI_AS: LCID 0x0415 with the case-insensitive, accent-sensitive flags, sort id 0, so that
// clients take code page 1250 for varchar data.
const std::uint8_t kCollation[5] = {0x15, 0x04, 0x00, 0xD0, 0x00};

namespace {

// The code page table comes from the C library's converter once, so no hand-typed table can be wrong.
struct Cp1250 {
  std::array<char16_t, 256> to_u{};
  std::map<char16_t, std::uint8_t> from_u;
  Cp1250() {
    iconv_t cd = iconv_open("UTF-16LE", "CP1250");
    for (int c = 0; c < 256; ++c) {
      char in = static_cast<char>(c);
      char out[4] = {};
      char* ip = &in;
      char* op = out;
      std::size_t il = 1, ol = sizeof out;
      char16_t u = u'?';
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
  static const Cp1250 table;
  return table;
}

}  // namespace

std::string cp1250_to_utf8(std::string_view in) {
  const auto& t = cp1250().to_u;
  std::string out;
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
  return paczki::text::ToLowerAscii(in);
}

}  // namespace tds_standin
