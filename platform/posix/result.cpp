/*
 * Results are malloc copies with a closing NUL, released through free.
 */
#include "platform/result.h"

#include <cstdlib>
#include <cstring>

namespace paczki::platform {

char* AllocateResult(std::string_view bytes) noexcept {
  auto* p = static_cast<char*>(std::malloc(bytes.size() + 1));
  if (!p) std::abort();
  // An empty view may carry a null pointer, unfit for memcpy.
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  p[bytes.size()] = '\0';
  return p;
}

void FreeResult(char* p) noexcept {
  std::free(p);
}

}  // namespace paczki::platform
