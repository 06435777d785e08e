#include "platform/shell.h"

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include "platform/win32/wide.h"

namespace paczki::platform {

bool ShellOpen(const std::string& path) {
  const std::wstring w = win32::Widen(path);
  const auto rc =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return rc > 32;
}

}  // namespace paczki::platform
