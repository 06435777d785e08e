#pragma once
// The Win32 handle kinds of the library, each owned by platform::Unique (platform/handle.h). A
// close keeps GetLastError, so the error of the call that failed survives the handle's release.
// Kinds that need headers of their own (the spooler, WinHTTP, the shell) are declared beside the
// code that uses them, each in one line of the same form.
#include <windows.h>

#include "platform/handle.h"

namespace paczki::platform::win32 {

using platform::UniqueAny;

inline HANDLE InvalidHandleValue() noexcept {
  return INVALID_HANDLE_VALUE;
}

using UniqueHandle = UniqueAny<HANDLE, &CloseHandle>;                     // processes, threads, events
using UniqueFile = UniqueAny<HANDLE, &CloseHandle, &InvalidHandleValue>;  // CreateFileW
using UniqueFind = UniqueAny<HANDLE, &FindClose, &InvalidHandleValue>;    // FindFirstFileExW
using UniqueLocal = UniqueAny<HLOCAL, &LocalFree>;                        // FormatMessageW buffers
using UniqueHkey = UniqueAny<HKEY, &RegCloseKey>;
using UniqueHwnd = UniqueAny<HWND, &DestroyWindow>;
using UniqueHmodule = UniqueAny<HMODULE, &FreeLibrary>;

// A window's device context goes back to its window: GetDC / ReleaseDC.
class UniqueWindowDc {
 public:
  explicit UniqueWindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
  ~UniqueWindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  UniqueWindowDc(const UniqueWindowDc&) = delete;
  UniqueWindowDc& operator=(const UniqueWindowDc&) = delete;
  HDC get() const noexcept { return dc_; }
  explicit operator bool() const noexcept { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

}  // namespace paczki::platform::win32
