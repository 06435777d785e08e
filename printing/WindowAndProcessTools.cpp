/*
 * Forwards the title search and the message to the platform layer; the unnamed first argument is
 * ignored, so even a non-null class would not narrow the search.
 */
#include "printing/WindowAndProcessTools.h"

namespace paczki::printing {

platform::WindowId WindowAndProcessTools::ZnajdzOknoPoNazwie(const void*, const std::string& lpWindowName) {
  return platform::FindTopLevelWindow(lpWindowName);
}

void WindowAndProcessTools::WyslijMsg(platform::WindowId hWnd, std::uint32_t Msg, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
  static_cast<void>(platform::SendWindowMessage(hWnd, Msg, wParam, lParam));
}

}  // namespace paczki::printing
