#include "platform/thread.h"

#include <unistd.h>

namespace paczki::platform {

// The kernel's id: a plain number, unlike pthread_t, and the one a debugger shows.
std::uint64_t CurrentThreadId() noexcept {
  return static_cast<std::uint64_t>(gettid());
}

}  // namespace paczki::platform
