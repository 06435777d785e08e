/*
 * Copies bytes into a NUL-terminated block of the COM task allocator, which FreeResult gives back;
 * failed allocation aborts the process.
 */
#include "platform/result.h"

#include <windows.h>

#include <objbase.h>

#include <cstdlib>
#include <cstring>

namespace paczki::platform {

char* AllocateResult(std::string_view bytes) noexcept {
  auto* p = static_cast<char*>(CoTaskMemAlloc(bytes.size() + 1));
  if (!p) std::abort();
  // An empty view may hold a null pointer.
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  p[bytes.size()] = '\0';
  return p;
}

void FreeResult(char* p) noexcept {
  CoTaskMemFree(p);
}

}  // namespace paczki::platform
