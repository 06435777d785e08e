#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "loader.h"
#include "platform/handle.h"

namespace paczki_host {
namespace {

using UniqueLibrary = paczki::platform::UniqueAny<void*, &dlclose>;

}  // namespace

Library::Library(const std::string& path) {
  auto lib = std::make_shared<UniqueLibrary>(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  // dlerror's text names the file and says what went wrong with it.
  if (!lib->valid()) throw std::runtime_error(std::string("Nie można załadować biblioteki: ") + dlerror());
  module_ = std::shared_ptr<void>(lib, lib->get());
  // ELF has no ordinals: the native library's ordinals are those of the DLL's export table, and
  // the names alone tell this library from another.
  for (const ExportInfo& e : kExports) {
    if (!dlsym(module_.get(), std::string(e.name).c_str()))
      throw std::runtime_error(path + " nie jest biblioteką Qarno.Trevik.Paczki.Core: brak funkcji " +
                               std::string(e.name));
  }
}

void* Library::Find(const ExportInfo& e) const {
  return dlsym(module_.get(), std::string(e.name).c_str());
}

char* Library::Call(void* fn, const char* const* a, std::size_t count) {
  if (count == 2) return reinterpret_cast<Export2>(fn)(a[0], a[1]);
  return reinterpret_cast<Export6>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
}

void Library::FreeResult(char* p) {
  std::free(p);
}

std::string DefaultLibraryPath(const char* argv0) {
  // The program's own file, wherever it was started from; argv[0] may be a name found on PATH.
  std::string dir = argv0;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof self) dir.assign(self, static_cast<std::size_t>(n));
  const auto slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/Qarno.Trevik.Paczki.Core.so";
}

}  // namespace paczki_host
