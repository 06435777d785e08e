/*
 * Finds no window and sends nothing: both functions ignore their arguments and return 0.
 */
#include "platform/window.h"

namespace paczki::platform {

WindowId FindTopLevelWindow(const std::string&) {
  return 0;
}

std::intptr_t SendWindowMessage(WindowId, std::uint32_t, std::uintptr_t, std::intptr_t) {
  return 0;
}

}  // namespace paczki::platform
