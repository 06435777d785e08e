// The trace's POSIX pieces: the local time, standard error, a log file appended to with O_APPEND.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/posix/handles.h"
#include "platform/system_error.h"
#include "platform/thread.h"
#include "platform/trace_backend.h"

namespace paczki::platform::trace {
namespace {

// Every byte, over as many writes as it takes. False on a failure (errno says which).
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

posix::UniqueFd OpenForAppend(const std::string& path) {
  posix::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (!fd) ThrowLastError("open", path);
  return fd;
}

pthread_mutex_t g_locks[] = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER};

}  // namespace

const std::string_view kFileLineEnd = "\n";
const std::uint64_t kSwitchReadingAge = 0;

void Lock(ProcessLock lock) noexcept {
  pthread_mutex_lock(&g_locks[static_cast<int>(lock)]);
}

void Unlock(ProcessLock lock) noexcept {
  pthread_mutex_unlock(&g_locks[static_cast<int>(lock)]);
}

Stamp Now() noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int>(now.tv_nsec / 1000000),
          static_cast<std::uint64_t>(::getpid()),
          CurrentThreadId()};
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

std::uint64_t MonotonicMilliseconds() noexcept {
  // The coarse clock (a few milliseconds) serves the age of a reading, and costs least.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

void WriteToChannel(std::string_view line) noexcept {
  try {
    std::string bytes(line);
    bytes += '\n';
    // One write for the line, so that even another process's lines on the same stream stay apart.
    static_cast<void>(WriteAll(STDERR_FILENO, bytes));
  } catch (...) {
  }
}

void AppendToFile(const std::string& path, std::string_view line, std::uint64_t bound) {
  posix::UniqueFd fd = OpenForAppend(path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowLastError("fstat", path);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > 0 && size + line.size() > bound) {
    fd.reset();
    const std::string older = path + ".1";
    if (::rename(path.c_str(), older.c_str()) != 0) ThrowLastError("rename", older);
    fd = OpenForAppend(path);
  }
  if (!WriteAll(fd.get(), line)) ThrowLastError("write", path);
}

}  // namespace paczki::platform::trace
