#pragma once
// What the trace (platform/trace.h) needs of each OS, in platform/<os>/trace.cpp, and the portable
// pieces of a line that the tests reach as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/trace.h"

namespace paczki::platform::trace {

// When and where a line was written.
struct Stamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  std::uint64_t process = 0, thread = 0;
};

// "2025-03-14 09:26:53.589 [4242:4243] INFO  " and the text as one line of UTF-8 (no line end).
std::string FormatLine(const Stamp& stamp, Level level, std::string_view text);

// The local time now, the process and the calling thread.
Stamp Now() noexcept;

// The variable of the process's environment, in UTF-8; nothing when unset.
std::optional<std::string> EnvironmentValue(const char* name);

// A monotonic clock in milliseconds, for how old a reading of the switch is.
std::uint64_t MonotonicMilliseconds() noexcept;

// How long one reading of the switch serves the calls that follow it, in milliseconds. POSIX reads its
// environment for each call (a few nanoseconds: 0); Windows' reads cost a call many times over (about
// a microsecond for the environment under Wine, tens for the registry), so one reading serves a second.
extern const std::uint64_t kSwitchReadingAge;

// Locks of the process that need nothing made when the library loads nor freed when it goes (a
// pthread mutex, an SRW lock, both constant-initialised): the lines, so that none interleave and a
// rotation is one step for the process, and the reading of the switch.
enum class ProcessLock { Lines, SwitchReading };
void Lock(ProcessLock lock) noexcept;
void Unlock(ProcessLock lock) noexcept;

class HeldLock {
 public:
  explicit HeldLock(ProcessLock lock) noexcept : lock_(lock) { Lock(lock_); }
  ~HeldLock() { Unlock(lock_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  ProcessLock lock_;
};

// One line to the debug channel (OutputDebugStringW, standard error), its line end added.
void WriteToChannel(std::string_view line) noexcept;

// The line end of a log file: "\r\n" on Windows, where Notepad reads the file, "\n" on POSIX.
extern const std::string_view kFileLineEnd;

// Appends `line` (its line end included) to the file at `path`, made if missing. When the file holds
// something and the line would take it past `bound` bytes, the file is first renamed to
// "<path>.1", replacing what was there, and the line starts a new file. Throws SystemError.
void AppendToFile(const std::string& path, std::string_view line, std::uint64_t bound);

}  // namespace paczki::platform::trace
