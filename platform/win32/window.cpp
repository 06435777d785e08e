/*
 * Passes window lookups and messages to Win32, carrying the HWND as an integer, so a null handle
 * becomes 0.
 */
#include "platform/window.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace paczki::platform {

WindowId FindTopLevelWindow(const std::string& title) {
  // The widened temporary lives until FindWindowW has returned.
  return reinterpret_cast<WindowId>(FindWindowW(nullptr, win32::Widen(title).c_str()));
}

std::intptr_t SendWindowMessage(WindowId window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
  return SendMessageW(reinterpret_cast<HWND>(window), message, wParam, lParam);
}

}  // namespace paczki::platform
