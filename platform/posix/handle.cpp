/*
 * Saves errno on construction and puts it back on destruction.
 */
#include <cerrno>

#include "platform/handle.h"

namespace paczki::platform {

KeptError::KeptError() noexcept : errno_(errno), system_(0) {}
KeptError::~KeptError() {
  errno = errno_;
}

}  // namespace paczki::platform
