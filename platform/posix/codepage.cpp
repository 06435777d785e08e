#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace paczki::platform {
namespace {

std::string AnsiName() {
  const char* env = std::getenv("PACZKI_ANSI_CODEPAGE");
  return env && *env ? env : "WINDOWS-1250";
}

// Converts with iconv; a sequence that the target lacks becomes `substitute`, and the
// converter skips one input unit (one byte of code page input, one UTF-8 sequence).
std::string Convert(std::string_view in, const std::string& from, const std::string& to, bool from_utf8,
                    const char* substitute) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("Nieznana strona kodowa: " + AnsiName());
  // Closed on every way out, an allocation failure of `out` included.
  const std::unique_ptr<void, int (*)(iconv_t)> close(cd, &iconv_close);
  std::string out;
  out.reserve(in.size() * 2 + 4);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char buf[4096];
  while (src_left > 0) {
    char* dst = buf;
    std::size_t dst_left = sizeof buf;
    const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: replace one input character.
      out += substitute;
      std::size_t skip = 1;
      if (from_utf8) {
        const auto b = static_cast<unsigned char>(*src);
        skip = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (skip > src_left) skip = src_left;
      }
      src += skip;
      src_left -= skip;
    }
  }
  char* dst = buf;
  std::size_t dst_left = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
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
