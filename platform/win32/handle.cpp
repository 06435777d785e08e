/*
 * Saves errno and the last Win32 error on construction, restoring both on destruction.
 */
#include <windows.h>

#include <cerrno>

#include "platform/handle.h"

namespace paczki::platform {

KeptError::KeptError() noexcept : errno_(errno), system_(GetLastError()) {}
KeptError::~KeptError() {
  errno = errno_;
  SetLastError(system_);
}

}  // namespace paczki::platform
