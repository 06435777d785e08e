/*
 * Answers machine key reads from environment variables, first one named after the key, then one
 * shared by all keys; user values are always absent.
 */
#include "platform/registry.h"

#include <cstdlib>

namespace paczki::platform {
namespace {

// "SOFTWARE\Classes\acrobat\shell\open\command" -> "PACZKI_HKLM_SOFTWARE_CLASSES_ACROBAT_SHELL_OPEN_COMMAND".
std::string KeyVariable(const std::string& subKey) {
  std::string name = "PACZKI_HKLM_";
  // Different keys can share a variable: "a\b" and "a-b" both end in "A_B".
  for (const char c : subKey) {
    if (c >= 'a' && c <= 'z')
      name += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      name += c;
    else
      name += '_';
  }
  return name;
}

MachineKey FromVariable(const char* value) {
  if (!*value) return {true, std::nullopt};
  return {true, std::string(value)};
}

}  // namespace

MachineKey ReadMachineKeyDefault(const std::string& subKey) {
  // A variable set to empty still returns here, with true and no string, so PACZKI_PDF_READER is
  // not consulted.
  if (const char* value = std::getenv(KeyVariable(subKey).c_str())) return FromVariable(value);
  if (const char* reader = std::getenv("PACZKI_PDF_READER")) return FromVariable(reader);
  return {};
}

std::optional<std::string> ReadUserValue(const std::string&, const std::string&) {
  return std::nullopt;
}

}  // namespace paczki::platform
