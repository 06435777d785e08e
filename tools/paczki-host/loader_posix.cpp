#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

#include "loader.h"

namespace paczki_host {

Library::Library(const std::string& path) {
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error(std::string("Nie można załadować biblioteki: ") + dlerror());
}

Library::~Library() {
  if (handle_) dlclose(handle_);
}

// ELF has no ordinals: the native library's ordinals are those of the DLL's export table.
void* Library::Find(const std::string& nameOrOrdinal) const {
  static const char* const kByOrdinal[] = {"PaczkiPobierzPunktyOdbioru", "PaczkiPobierzEtykiete",
                                           "PaczkiPobierzProtokolOdbioru", "PaczkiPobierzEtykieteIDrukuj"};
  std::string name = nameOrOrdinal;
  if (!name.empty() && name[0] == '#') {
    const int n = std::atoi(name.c_str() + 1);
    if (n < 1 || n > 4) return nullptr;
    name = kByOrdinal[n - 1];
  }
  return dlsym(handle_, name.c_str());
}

char* Library::Call(void* fn, const char* const* a, int count) {
  if (count == 2) return reinterpret_cast<Export2>(fn)(a[0], a[1]);
  return reinterpret_cast<Export6>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
}

void Library::FreeResult(char* p) const {
  std::free(p);
}

std::string DefaultLibraryPath(const char* argv0) {
  std::string dir = argv0;
  const auto slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "/Qarno.Trevik.Paczki.Core.so";
}

}  // namespace paczki_host
