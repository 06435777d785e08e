#pragma once
// Loads the library the way the host does and finds its exports by name or by ordinal.
#include <string>

namespace paczki_host {

using Export2 = char* (*)(const char*, const char*);
using Export6 = char* (*)(const char*, const char*, const char*, const char*, const char*, const char*);

class Library {
 public:
  explicit Library(const std::string& path);  // throws std::runtime_error
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // `name` or "#N" for ordinal N; nullptr when there is no such export.
  void* Find(const std::string& nameOrOrdinal) const;
  // Calls an export with 2 or 6 text arguments the way the host does (stdcall in the DLL).
  static char* Call(void* fn, const char* const* args, int count);
  // Frees a result as the host does.
  void FreeResult(char* p) const;

 private:
  void* handle_ = nullptr;
};

// The library next to this program, as the build leaves it.
std::string DefaultLibraryPath(const char* argv0);

}  // namespace paczki_host
