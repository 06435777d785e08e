#include "platform/driver_library.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

std::shared_ptr<void> OpenDriverLibrary(const std::string& file) {
  const std::wstring name = win32::Widen(file);
  auto lib = std::make_shared<win32::UniqueHmodule>();
  // A library already loaded (the driver, by the driver manager) is taken with a reference of our
  // own, which the owner gives back.
  HMODULE h = nullptr;
  if (GetModuleHandleExW(0, name.c_str(), &h)) {
    lib->reset(h);
  } else if (name.find_first_of(L"\\/:") == std::wstring::npos) {
    lib->reset(LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  }
  if (!lib->valid()) return nullptr;
  return std::shared_ptr<void>(lib, lib->get());
}

void* DriverLibrarySymbol(const std::shared_ptr<void>& library, const char* symbol) {
  if (!library) return nullptr;
  FARPROC p = GetProcAddress(static_cast<HMODULE>(library.get()), symbol);
  void* out = nullptr;
  static_assert(sizeof(out) == sizeof(p));
  std::memcpy(&out, &p, sizeof(out));
  return out;
}

}  // namespace paczki::platform
