// The trace's Windows pieces: the local time, OutputDebugStringW, a log file opened for appending
// only (each write lands at the end, whoever else appends) and shared, so that a reader or another
// process of the host can have it open at the same time.
#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/thread.h"
#include "platform/trace_backend.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform::trace {
namespace {

win32::UniqueFile OpenForAppend(const std::wstring& path, const std::string& where) {
  win32::UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("CreateFileW", where);
  return file;
}

SRWLOCK g_locks[] = {SRWLOCK_INIT, SRWLOCK_INIT};

}  // namespace

const std::string_view kFileLineEnd = "\r\n";
const std::uint64_t kSwitchReadingAge = 1000;

void Lock(ProcessLock lock) noexcept {
  AcquireSRWLockExclusive(&g_locks[static_cast<int>(lock)]);
}

void Unlock(ProcessLock lock) noexcept {
  ReleaseSRWLockExclusive(&g_locks[static_cast<int>(lock)]);
}

Stamp Now() noexcept {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear,         local.wMonth,          local.wDay,
          local.wHour,         local.wMinute,         local.wSecond,
          local.wMilliseconds, GetCurrentProcessId(), CurrentThreadId()};
}

std::optional<std::string> EnvironmentValue(const char* name) {
  const std::wstring wide = win32::Widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    // An empty variable gives 0 without an error of its own.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return win32::Narrow(value);
    }
    value.assign(n, L'\0');  // n counts the terminating NUL when the buffer was too small
  }
}

std::uint64_t MonotonicMilliseconds() noexcept {
  return GetTickCount64();
}

void WriteToChannel(std::string_view line) noexcept {
  try {
    std::wstring wide = win32::Widen(line);
    wide += L'\n';
    OutputDebugStringW(wide.c_str());
  } catch (...) {
  }
}

void AppendToFile(const std::string& path, std::string_view line, std::uint64_t bound) {
  const std::wstring wide = win32::Widen(path);
  win32::UniqueFile file = OpenForAppend(wide, path);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) ThrowLastError("GetFileSizeEx", path);
  if (size.QuadPart > 0 && static_cast<std::uint64_t>(size.QuadPart) + line.size() > bound) {
    file.reset();
    if (!MoveFileExW(wide.c_str(), (wide + L".1").c_str(), MOVEFILE_REPLACE_EXISTING))
      ThrowLastError("MoveFileExW", path + ".1");
    file = OpenForAppend(wide, path);
  }
  while (!line.empty()) {
    DWORD written = 0;
    if (!WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr))
      ThrowLastError("WriteFile", path);
    if (written == 0) ThrowLastError("WriteFile", path);
    line.remove_prefix(written);
  }
}

}  // namespace paczki::platform::trace
