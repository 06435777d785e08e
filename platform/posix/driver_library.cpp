#include "platform/driver_library.h"

#include <dlfcn.h>

#include "platform/handle.h"

namespace paczki::platform {
namespace {

using UniqueLibrary = UniqueAny<void*, &dlclose>;

}  // namespace

std::shared_ptr<void> OpenDriverLibrary(const std::string& file) {
  // RTLD_NOLOAD takes a reference to a library already loaded and never loads one: on POSIX the
  // only bulk-copy library is the driver the driver manager loaded.
  auto lib = std::make_shared<UniqueLibrary>(dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD));
  if (!lib->valid()) return nullptr;
  return std::shared_ptr<void>(lib, lib->get());
}

void* DriverLibrarySymbol(const std::shared_ptr<void>& library, const char* symbol) {
  return library ? dlsym(library.get(), symbol) : nullptr;
}

}  // namespace paczki::platform
