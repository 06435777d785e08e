#include <objbase.h>
#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "loader.h"

namespace paczki_host {
namespace {

using StdExport2 = char*(__stdcall*)(const char*, const char*);
using StdExport6 = char*(__stdcall*)(const char*, const char*, const char*, const char*, const char*,
                                     const char*);

}  // namespace

Library::Library(const std::string& path) {
  handle_ = LoadLibraryA(path.c_str());
  if (!handle_)
    throw std::runtime_error("Nie można załadować biblioteki " + path + " (błąd " +
                             std::to_string(GetLastError()) + ")");
}

Library::~Library() {
  if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* Library::Find(const std::string& nameOrOrdinal) const {
  FARPROC p = nullptr;
  if (!nameOrOrdinal.empty() && nameOrOrdinal[0] == '#') {
    const auto ordinal = static_cast<WORD>(std::atoi(nameOrOrdinal.c_str() + 1));
    p = GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal));
  } else {
    p = GetProcAddress(static_cast<HMODULE>(handle_), nameOrOrdinal.c_str());
  }
  return reinterpret_cast<void*>(p);
}

char* Library::Call(void* fn, const char* const* a, int count) {
  if (count == 2) return reinterpret_cast<StdExport2>(fn)(a[0], a[1]);
  return reinterpret_cast<StdExport6>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
}

void Library::FreeResult(char* p) const {
  CoTaskMemFree(p);
}

std::string DefaultLibraryPath(const char* argv0) {
  std::string dir = argv0;
  const auto slash = dir.find_last_of("\\/");
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "\\Qarno.Trevik.Paczki.Core.dll";
}

}  // namespace paczki_host
