#include "platform/driver_library.h"

#include <dlfcn.h>

namespace paczki::platform {

void* FindDriverSymbol(const std::string& driverFile, const char* symbol) {
  void* lib = dlopen(driverFile.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return nullptr;
  void* p = dlsym(lib, symbol);
  dlclose(lib);  // drops only the reference RTLD_NOLOAD took; the driver manager keeps its own
  return p;
}

}  // namespace paczki::platform
