#include "platform/shell.h"

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include "platform/system_error.h"
#include "platform/trace.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

bool ShellOpen(const std::string& path) {
  const std::wstring w = win32::Widen(path);
  const auto rc =
      reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", w.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // Above 32 it succeeded; below, ShellExecute's own codes (SE_ERR_*, a few of them GetLastError's).
  if (rc > 32) {
    PACZKI_TRACE(Info, "opened by the shell: ", path);
    return true;
  }
  PACZKI_TRACE(Error, "the shell cannot open ", trace::Quoted{path}, ": ShellExecuteW answered ",
               static_cast<long long>(rc), " (", SystemMessage(static_cast<std::uint32_t>(rc)), ")");
  return false;
}

}  // namespace paczki::platform
