// The Win32 file primitives (platform/files_backend.h), the temporary folder, dates and GUIDs.
#include "platform/files.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/files_backend.h"
#include "platform/path_rules.h"
#include "platform/win32/file_calls.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {
namespace {

using win32::Narrow;
using win32::UniqueFile;
using win32::UniqueFind;
using win32::Widen;

backend::Failure Failed(const char* call) {
  return {GetLastError(), call};
}

const win32::FileCalls& Calls() {
  return win32::FileCallTable().Current();
}

LocalTime FromSystemTime(const SYSTEMTIME& st) {
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

// The local time of a file time, with the daylight saving rule of that day (not of today's, which
// FileTimeToLocalFileTime would apply).
LocalTime ToLocal(const FILETIME& ft) {
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return kUnknownTime;
  return FromSystemTime(local);
}

}  // namespace

std::string SystemPath(const std::string& path) {
  return path;
}

LocalTime LocalNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return FromSystemTime(st);
}

std::string TempFolder() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  return n ? Narrow(std::wstring(buf, n)) : std::string(".\\");
}

namespace win32 {

const FileCalls& SystemFileCalls() {
  static const FileCalls calls{&::CreateFileW, &::WriteFile, &::CloseHandle, &::MoveFileExW, &::DeleteFileW};
  return calls;
}

backend::CallTable<FileCalls>& FileCallTable() {
  static backend::CallTable<FileCalls> table(SystemFileCalls());
  return table;
}

}  // namespace win32

namespace backend {

Kind KindOf(const std::string& path) {
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return Kind::None;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Folder : Kind::File;
}

std::optional<std::vector<Entry>> ReadFolder(const std::string& folder) {
  WIN32_FIND_DATAW fd{};
  const std::wstring pattern = Widen(JoinPath(folder.empty() ? "." : folder, "*"));
  const UniqueFind h(
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0));
  if (!h) return std::nullopt;
  std::vector<Entry> entries;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    // A junction or a folder link is neither searched nor taken for a file.
    const bool isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder && !SearchDescendsInto(fd.dwFileAttributes)) continue;
    entries.push_back({Narrow(name), isFolder, ToLocal(fd.ftCreationTime)});
  } while (FindNextFileW(h.get(), &fd));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return entries;
}

std::optional<Failure> MakeFolder(const std::string& path) {
  if (!CreateDirectoryW(Widen(path).c_str(), nullptr)) return Failed("CreateDirectoryW");
  return std::nullopt;
}

std::optional<Failure> WriteNewFileExclusively(const std::string& path, const Bytes& data) {
  const win32::FileCalls& calls = Calls();
  const std::wstring name = Widen(path);
  UniqueFile h(
      calls.CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return Failed("CreateFileW");
  std::optional<Failure> failure;
  for (std::size_t done = 0; done < data.size() && !failure;) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!calls.WriteFile(h.get(), data.data() + done, chunk, &written, nullptr))
      failure = Failed("WriteFile");
    else if (written == 0)  // no progress and no code: the device took nothing more
      failure = Failure{ERROR_WRITE_FAULT, "WriteFile"};
    else
      done += written;
  }
  // The close is the last chance for a full disk to show; its result counts.
  if (!calls.CloseHandle(h.release()) && !failure) failure = Failed("CloseHandle");
  if (failure) calls.DeleteFileW(name.c_str());
  return failure;
}

std::optional<Failure> Rename(const std::string& from, const std::string& to, bool replace) {
  // No MOVEFILE_COPY_ALLOWED: the file stays in its folder, so the move is one rename of the file
  // system, and without MOVEFILE_REPLACE_EXISTING a name that is taken is refused in that step.
  if (!Calls().MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
    return Failed("MoveFileExW");
  return std::nullopt;
}

bool IsNameTaken(std::uint32_t code) {
  return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

Failure NoPath() {
  return {ERROR_PATH_NOT_FOUND, "CreateFileW"};
}

Unlinked Unlink(const std::string& path) {
  if (Calls().DeleteFileW(Widen(path).c_str())) return Unlinked::Yes;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Unlinked::Missing
                                                                        : Unlinked::Failed;
}

bool RemoveFolder(const std::string& path) {
  return RemoveDirectoryW(Widen(path).c_str()) != 0;
}

}  // namespace backend

std::string ShortDate(const LocalTime& day) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(day.year);
  st.wMonth = static_cast<WORD>(day.month);
  st.wDay = static_cast<WORD>(day.day);
  wchar_t buf[128];
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 128);
  return n > 0 ? Narrow(std::wstring(buf, static_cast<std::size_t>(n - 1))) : std::string();
}

std::string NewGuid() {
  GUID g{};
  if (FAILED(CoCreateGuid(&g))) std::abort();  // no randomness on this system: nothing sensible to go on with
  char out[37];
  std::snprintf(out, sizeof out, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return out;
}

}  // namespace paczki::platform
