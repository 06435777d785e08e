#include "platform/thread.h"

#include <windows.h>

namespace paczki::platform {

std::uint64_t CurrentThreadId() noexcept {
  return GetCurrentThreadId();
}

}  // namespace paczki::platform
