#include "platform/driver_library.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/wide.h"

namespace paczki::platform {

void* FindDriverSymbol(const std::string& driverFile, const char* symbol) {
  HMODULE lib = GetModuleHandleW(platform::win32::Widen(driverFile).c_str());
  if (!lib) return nullptr;
  FARPROC p = GetProcAddress(lib, symbol);
  void* out = nullptr;
  static_assert(sizeof(out) == sizeof(p));
  std::memcpy(&out, &p, sizeof(out));
  return out;
}

}  // namespace paczki::platform
