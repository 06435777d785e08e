#pragma once
// Top-level windows of the desktop, found by title and sent messages. POSIX programs have no
// windows: there no window is ever found and nothing is sent.
#include <cstdint>
#include <string>

namespace paczki::platform {

// A window's handle as a number; 0 is no window.
using WindowId = std::uintptr_t;

// The first top-level window whose whole title equals `title` (the system compares without regard
// to case), or 0.
WindowId FindTopLevelWindow(const std::string& title);

// Sends the message and waits until the window has handled it; the result is the window's.
std::intptr_t SendWindowMessage(WindowId window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam);

}  // namespace paczki::platform
