/*
 * Turns Win32 error codes into UTF-8 messages without their trailing line break. LastErrorCode
 * reads the calling thread's code, so it must run before another API call can overwrite it.
 */
#include "platform/system_error.h"

#include <windows.h>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

std::uint32_t LastErrorCode() noexcept {
  return GetLastError();
}

std::string SystemMessage(std::uint32_t code) {
  win32::UniqueLocal buffer;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call stores the address of the buffer it allocated.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(buffer.put()), 0, nullptr);
  const auto* text = static_cast<const wchar_t*>(buffer.get());
  // A code without a system text leaves n at 0 and gives an empty message, not an exception.
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  return win32::Narrow(w);
}

}  // namespace paczki::platform
