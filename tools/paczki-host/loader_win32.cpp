#include <objbase.h>
#include <windows.h>

#include <cstring>
#include <stdexcept>

#include "loader.h"
#include "platform/system_error.h"
#include "platform/win32/handles.h"

namespace paczki_host {
namespace {

using StdExport2 = char*(__stdcall*)(const char*, const char*);
using StdExport6 = char*(__stdcall*)(const char*, const char*, const char*, const char*, const char*,
                                     const char*);

void* Address(HMODULE module, const char* nameOrOrdinal) {
  const FARPROC p = GetProcAddress(module, nameOrOrdinal);
  void* out = nullptr;
  static_assert(sizeof(out) == sizeof(p));
  std::memcpy(&out, &p, sizeof(out));
  return out;
}

}  // namespace

Library::Library(const std::string& path) {
  // A damaged or foreign image is reported here, not in a system box that waits for a user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  auto lib = std::make_shared<paczki::platform::win32::UniqueHmodule>(LoadLibraryA(path.c_str()));
  if (!lib->valid()) {
    const std::uint32_t code = paczki::platform::LastErrorCode();
    throw std::runtime_error("Nie można załadować biblioteki: " +
                             paczki::platform::SystemErrorText(code, "LoadLibraryA", path));
  }
  module_ = std::shared_ptr<void>(lib, lib->get());
  // Another DLL may have anything at ordinal 1, with any number of arguments: calling it would
  // corrupt the stack. Each name must be exported, and at its own ordinal.
  const auto module = static_cast<HMODULE>(module_.get());
  for (const ExportInfo& e : kExports) {
    const void* byName = Address(module, std::string(e.name).c_str());
    const void* byOrdinal = Address(module, MAKEINTRESOURCEA(e.ordinal));
    if (!byName || byName != byOrdinal)
      throw std::runtime_error(path + " nie jest biblioteką Qarno.Trevik.Paczki.Core: brak funkcji " +
                               std::string(e.name) + " pod numerem " + std::to_string(e.ordinal));
  }
}

void* Library::Find(const ExportInfo& e) const {
  return Address(static_cast<HMODULE>(module_.get()), MAKEINTRESOURCEA(e.ordinal));
}

char* Library::Call(void* fn, const char* const* a, std::size_t count) {
  if (count == 2) return reinterpret_cast<StdExport2>(fn)(a[0], a[1]);
  return reinterpret_cast<StdExport6>(fn)(a[0], a[1], a[2], a[3], a[4], a[5]);
}

void Library::FreeResult(char* p) {
  CoTaskMemFree(p);
}

std::string DefaultLibraryPath(const char* argv0) {
  // The program's own file, wherever it was started from; argv[0] may be a bare name.
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string dir = n > 0 && n < MAX_PATH ? std::string(self, n) : std::string(argv0);
  const auto slash = dir.find_last_of("\\/");
  dir = slash == std::string::npos ? "." : dir.substr(0, slash);
  return dir + "\\Qarno.Trevik.Paczki.Core.dll";
}

}  // namespace paczki_host
