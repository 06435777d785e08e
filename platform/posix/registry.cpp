#include "platform/registry.h"

#include <cstdlib>

namespace paczki::platform {

MachineKey ReadMachineKeyDefault(const std::string&) {
  const char* reader = std::getenv("PACZKI_PDF_READER");
  if (!reader) return {};
  if (!*reader) return {true, std::nullopt};
  return {true, std::string(reader)};
}

}  // namespace paczki::platform
