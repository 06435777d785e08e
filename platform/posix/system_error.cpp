/*
 * Takes the error code from errno and turns codes into text.
 */
#include "platform/system_error.h"

#include <cerrno>
#include <system_error>

namespace paczki::platform {

// Call it before anything else can overwrite errno.
std::uint32_t LastErrorCode() noexcept {
  return static_cast<std::uint32_t>(errno);
}

std::string SystemMessage(std::uint32_t code) {
  return std::error_code(static_cast<int>(code), std::generic_category()).message();
}

}  // namespace paczki::platform
