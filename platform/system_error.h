#pragma once
// An OS call that failed, turned into the library's own error once, in one place per OS: the
// system's text for the error code, then the call and, where there was one, the path.
//
//   "Odmowa dostępu. (CreateFileW: C:\Etykiety\a.pdf)"    "No such file or directory (open: /tmp/a)"
//
// The text comes from FormatMessageW on Windows and from the C library on POSIX; an error code
// the system has no text for reads "Błąd systemu N.".
#include <cstdint>
#include <stdexcept>
#include <string>

namespace paczki::platform {

class SystemError : public std::runtime_error {
 public:
  SystemError(const std::string& text, std::uint32_t code) : std::runtime_error(text), code_(code) {}
  // GetLastError's value on Windows, errno's on POSIX.
  std::uint32_t Code() const noexcept { return code_; }

 private:
  std::uint32_t code_;
};

// The calling thread's last error (GetLastError / errno), read before anything else runs.
std::uint32_t LastErrorCode() noexcept;
// The system's own text for an error code, in UTF-8, without trailing line breaks or full stop
// handling; "" when the system has none. The one per-OS piece (platform/<os>/system_error.cpp).
std::string SystemMessage(std::uint32_t code);

// "<system text> (<call>)" or "<system text> (<call>: <path>)".
std::string SystemErrorText(std::uint32_t code, const char* call, const std::string& path = {});

[[noreturn]] void ThrowSystemError(std::uint32_t code, const char* call, const std::string& path = {});
[[noreturn]] inline void ThrowLastError(const char* call, const std::string& path = {}) {
  const std::uint32_t code = LastErrorCode();
  ThrowSystemError(code, call, path);
}

}  // namespace paczki::platform
