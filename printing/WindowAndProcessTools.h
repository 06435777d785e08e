#pragma once
// The two window calls of PDF printing: a top-level window found by its title, a message sent to it.
#include <cstdint>
#include <string>

#include "platform/window.h"

namespace paczki::printing {

class WindowAndProcessTools {
 public:
  WindowAndProcessTools() = delete;

  static constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
  static constexpr std::uint32_t SC_MINIMIZE = 0xF020;

  // The first top-level window whose whole title equals `lpWindowName` (case ignored), or 0.
  // `ZeroOnly` is the window class, always null: any class.
  static platform::WindowId ZnajdzOknoPoNazwie(const void* ZeroOnly, const std::string& lpWindowName);
  // Sends the message and waits until the window has handled it; the answer is not used.
  static void WyslijMsg(platform::WindowId hWnd, std::uint32_t Msg, std::uintptr_t wParam,
                        std::intptr_t lParam);
};

}  // namespace paczki::printing
