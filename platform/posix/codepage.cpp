#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "common/text.h"
#include "platform/handle.h"

namespace paczki::platform {
namespace {

struct IconvTraits {
  using type = iconv_t;
  static type Invalid() noexcept { return reinterpret_cast<iconv_t>(-1); }
  static void Close(type h) noexcept { iconv_close(h); }
};
using UniqueIconv = Unique<IconvTraits>;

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
      if (from_utf8) skip = std::max<std::size_t>(1, text::WellFormedLength(std::string_view(src, src_left)));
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
