#include "platform/driver_library.h"

#include <dlfcn.h>

#include "platform/handle.h"

namespace paczki::platform {

void* FindDriverSymbol(const std::string& driverFile, const char* symbol) {
  // Closing drops only the reference RTLD_NOLOAD took; the driver manager keeps its own, so the
  // symbol's address stays good.
  const UniqueAny<void*, &dlclose> lib(dlopen(driverFile.c_str(), RTLD_NOW | RTLD_NOLOAD));
  if (!lib) return nullptr;
  return dlsym(lib.get(), symbol);
}

}  // namespace paczki::platform
