#include "platform/normalization.h"

#include <windows.h>

#include <stdexcept>

#include "platform/system_error.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

std::string NormalizeNfc(std::string_view utf8) {
  if (utf8.empty()) return {};
  const std::wstring in = win32::Widen(utf8);
  const int length = static_cast<int>(in.size());
  // The first call gives an estimate only; a longer result asks again with the size it reports.
  int size = NormalizeString(NormalizationC, in.data(), length, nullptr, 0);
  for (int attempt = 0; attempt < 4 && size > 0; ++attempt) {
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    const int n = NormalizeString(NormalizationC, in.data(), length, out.data(), size);
    if (n > 0) {
      out.resize(static_cast<std::size_t>(n));
      return win32::Narrow(out);
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    size = -n;
  }
  throw std::runtime_error(SystemErrorText(LastErrorCode(), "NormalizeString"));
}

}  // namespace paczki::platform
