// The part of the system error text that is the same on every OS; the system's own message for a
// code comes from the platform folder.
#include "platform/system_error.h"

namespace paczki::platform {

std::string SystemErrorText(std::uint32_t code, const char* call, const std::string& path) {
  std::string text = SystemMessage(code);
  if (text.empty()) text = "Błąd systemu " + std::to_string(code) + ".";
  text += " (";
  text += call;
  if (!path.empty()) text += ": " + path;
  text += ")";
  return text;
}

void ThrowSystemError(std::uint32_t code, const char* call, const std::string& path) {
  throw SystemError(SystemErrorText(code, call, path), code);
}

}  // namespace paczki::platform
