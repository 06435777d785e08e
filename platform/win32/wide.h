#pragma once
// UTF-8 <-> wchar_t for Win32 W calls (wchar_t is UTF-16 on Windows).
#include <string>
#include <string_view>

#include "common/text.h"

namespace paczki::platform::win32 {

inline std::wstring Widen(std::string_view utf8) {
  const std::u16string u = text::Utf8ToUtf16(utf8);
  return std::wstring(u.begin(), u.end());
}

inline std::string Narrow(std::wstring_view w) {
  return text::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

}  // namespace paczki::platform::win32
