#include "platform/files.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/system_error.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {
namespace {

using win32::Narrow;
using win32::UniqueFile;
using win32::UniqueFind;
using win32::Widen;

[[noreturn]] void ThrowFileError(DWORD error, const char* call, const std::string& path) {
  throw FileError(SystemErrorText(error, call, path), error);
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

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty() || IsSeparator(folder.back())) return folder + name;
  return folder + L"\\" + name;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

struct Entry {
  std::wstring name;
  bool folder = false;
  FILETIME created{};
};

std::optional<std::vector<Entry>> ReadFolder(const std::wstring& folder) {
  WIN32_FIND_DATAW fd{};
  const std::wstring pattern = Join(folder.empty() ? L"." : folder, L"*");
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
    entries.push_back({name, isFolder, fd.ftCreationTime});
  } while (FindNextFileW(h.get(), &fd));
  if (GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return entries;
}

bool FindBelow(const std::wstring& folder, std::vector<FoundFile>& out) {
  const auto entries = ReadFolder(folder);
  if (!entries) return false;
  for (const Entry& e : *entries) {
    if (!e.folder) out.push_back({Narrow(Join(folder, e.name)), ToLocal(e.created)});
  }
  for (const Entry& e : *entries) {
    if (e.folder && !FindBelow(Join(folder, e.name), out)) return false;
  }
  return true;
}

// Where the levels that may be created start: after "C:\", after "\\server\share\", or at 0.
std::size_t FirstCreatableLevel(const std::wstring& p) {
  if (p.size() >= 2 && p[1] == L':') return p.size() > 2 && IsSeparator(p[2]) ? 3 : 2;
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    std::size_t seps = 0;
    for (std::size_t i = 2; i < p.size(); ++i) {
      if (IsSeparator(p[i]) && ++seps == 2) return i + 1;
    }
    return p.size();
  }
  return IsSeparator(p.empty() ? L'x' : p[0]) ? 1 : 0;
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

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD a = GetFileAttributesW(Widen(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  return !path.empty() && IsFolder(Widen(path));
}

bool CreateFolders(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring p = Widen(path);
  for (std::size_t i = FirstCreatableLevel(p); i <= p.size(); ++i) {
    if (i < p.size() && !IsSeparator(p[i])) continue;
    const std::wstring level = p.substr(0, i);
    if (level.empty() || IsSeparator(level.back()) || IsFolder(level)) continue;
    if (!CreateDirectoryW(level.c_str(), nullptr) && !IsFolder(level)) return false;
  }
  return IsFolder(p);
}

std::optional<std::vector<FoundFile>> FindFilesBelow(const std::string& folder) {
  const std::wstring w = Widen(folder);
  if (!IsFolder(w)) return std::nullopt;
  std::vector<FoundFile> out;
  if (!FindBelow(w, out)) return std::nullopt;
  return out;
}

std::optional<bool> FolderHoldsFiles(const std::string& folder) {
  const auto entries = ReadFolder(Widen(folder));
  if (!entries) return std::nullopt;
  for (const Entry& e : *entries) {
    if (!e.folder) return true;
  }
  return false;
}

void WriteWholeFile(const std::string& path, const Bytes& data) {
  if (path.empty()) ThrowFileError(ERROR_PATH_NOT_FOUND, "CreateFileW", path);
  const std::wstring target = Widen(path);
  // A name of its own in the same folder, so the move below stays on one volume.
  std::size_t leaf = target.find_last_of(L"\\/");
  leaf = leaf == std::wstring::npos ? (target.size() > 1 && target[1] == L':' ? 2 : 0) : leaf + 1;
  const std::wstring temporary = target.substr(0, leaf) + L"~" + target.substr(leaf, 200) + L"." +
                                 Widen(NewGuid().substr(0, 8)) + L".tmp";
  UniqueFile h(
      CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) ThrowFileError(GetLastError(), "CreateFileW", path);
  // Until the move, a failure takes the temporary file with it and leaves the old one whole.
  struct Remove {
    const std::wstring* name;
    ~Remove() {
      if (name) {
        const DWORD error = GetLastError();
        DeleteFileW(name->c_str());
        SetLastError(error);
      }
    }
  } remove{&temporary};
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h.get(), data.data() + done, chunk, &written, nullptr) || written == 0)
      ThrowFileError(GetLastError(), "WriteFile", path);
    done += written;
  }
  // The close is the last chance for a full disk to show; its result counts.
  if (!CloseHandle(h.release())) ThrowFileError(GetLastError(), "CloseHandle", path);
  if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    ThrowFileError(GetLastError(), "MoveFileExW", path);
  remove.name = nullptr;
}

RemoveResult RemoveFile(const std::string& path) {
  const std::wstring w = Widen(path);
  if (DeleteFileW(w.c_str())) return RemoveResult::Removed;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? RemoveResult::NotFound : RemoveResult::Failed;
}

bool RemoveEmptyFolder(const std::string& path) {
  return RemoveDirectoryW(Widen(path).c_str()) != 0;
}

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
