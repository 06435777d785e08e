#pragma once
// Loads the library the way the host does and finds its exports by name or by ordinal.
#include <memory>
#include <string>

#include "usage.h"

namespace paczki_host {

using Export2 = char* (*)(const char*, const char*);
using Export6 = char* (*)(const char*, const char*, const char*, const char*, const char*, const char*);

class Library {
 public:
  // Loads `path` and checks that it is this library: every export of kExports is there, under its
  // name and (in a DLL) at its ordinal. Throws std::runtime_error with the system's own words for
  // a library that does not load, and names the first export missing from one that is not ours,
  // so that nothing in a foreign library is ever called.
  explicit Library(const std::string& path);

  // The export's function; the constructor has made sure that it is there.
  void* Find(const ExportInfo& e) const;
  // Calls an export with 2 or 6 text arguments the way the host does (stdcall in the DLL).
  static char* Call(void* fn, const char* const* args, std::size_t count);
  // Frees a result as the host does.
  static void FreeResult(char* p);

 private:
  // The loaded module, released (FreeLibrary / dlclose) by its owner in the platform file.
  std::shared_ptr<void> module_;
};

// The library in this program's own folder, as the build and the package leave it.
std::string DefaultLibraryPath(const char* argv0);

}  // namespace paczki_host
