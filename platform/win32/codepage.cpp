#include "platform/codepage.h"

#include <windows.h>

#include "common/text.h"
#include "platform/system_error.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

std::string AnsiToUtf8(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  if (n <= 0) ThrowLastError("MultiByteToWideChar");
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  if (MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(), n) != n)
    ThrowLastError("MultiByteToWideChar");
  return win32::Narrow(w);
}

std::string Utf8ToAnsi(std::string_view utf8) {
  if (utf8.empty()) return {};
  const std::wstring w = win32::Widen(utf8);
  // Flags 0 keep the system's best-fit mapping and its default character for the rest.
  // A failed conversion throws rather than giving "": the export frame then falls back to the
  // message in ASCII instead of telling the host there is nothing to report.
  const int n =
      WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) ThrowLastError("WideCharToMultiByte");
  std::string out(static_cast<std::size_t>(n), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr) !=
      n)
    ThrowLastError("WideCharToMultiByte");
  return out;
}

}  // namespace paczki::platform
