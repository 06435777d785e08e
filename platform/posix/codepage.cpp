#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/handle.h"

namespace paczki::platform {
namespace {

struct IconvTraits {
  using type = iconv_t;
  static type Invalid() noexcept { return reinterpret_cast<iconv_t>(-1); }
  static void Close(type h) noexcept { iconv_close(h); }
};
using UniqueIconv = Unique<IconvTraits>;

// The length of the well-formed UTF-8 sequence at the start of `s` (RFC 3629: no overlong forms,
// no surrogates, nothing above U+10FFFF); 0 when it is malformed or cut short.
std::size_t WellFormedUtf8Length(const unsigned char* s, std::size_t n) {
  if (n == 0) return 0;
  const unsigned char b = s[0];
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (n < len || s[1] < lo || s[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  return len;
}

std::string AnsiName() {
  const char* env = std::getenv("PACZKI_ANSI_CODEPAGE");
  return env && *env ? env : "WINDOWS-1250";
}

// Converts with iconv; an input unit that cannot be converted becomes `substitute`: a character
// the target lacks (one code page byte, one well-formed UTF-8 sequence) or one byte of a malformed
// UTF-8 sequence, so that what follows a bad byte is converted as it stands.
std::string Convert(std::string_view in, const std::string& from, const std::string& to, bool from_utf8,
                    const char* substitute) {
  const UniqueIconv cd(iconv_open(to.c_str(), from.c_str()));
  if (!cd) throw std::runtime_error("Nieznana strona kodowa: " + AnsiName());
  std::string out;
  out.reserve(in.size() * 2 + 4);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char buf[4096];
  while (src_left > 0) {
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    const std::size_t rc = iconv(cd.get(), &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace one input character.
      out += substitute;
      std::size_t skip = 1;
      if (from_utf8) {
        skip = WellFormedUtf8Length(reinterpret_cast<const unsigned char*>(src), src_left);
        if (skip == 0) skip = 1;
      }
      src += skip;
      src_left -= skip;
    }
  }
  char* dst = buf;
  std::size_t dst_left = sizeof buf;
  iconv(cd.get(), nullptr, nullptr, &dst, &dst_left);
  out.append(buf, static_cast<std::size_t>(dst - buf));
  return out;
}

}  // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  return Convert(ansi, AnsiName(), "UTF-8", false, "\xEF\xBF\xBD");
}

std::string Utf8ToAnsi(std::string_view utf8) {
  return Convert(utf8, "UTF-8", AnsiName(), true, "?");
}

}  // namespace paczki::platform
