#include "platform/files.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/wide.h"

namespace paczki::platform {
namespace {

using win32::Narrow;
using win32::Widen;

std::string SystemMessage(DWORD error) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n && buf ? std::wstring(buf, n) : L"";
  if (buf) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  if (w.empty()) return "błąd systemu " + std::to_string(error);
  return Narrow(w);
}

LocalTime FromSystemTime(const SYSTEMTIME& st) {
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

// The local time of a file time, with the daylight saving rule of that day (not of today's, which
// FileTimeToLocalFileTime would apply).
LocalTime ToLocal(const FILETIME& ft) {
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&ft, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return {};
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
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<Entry> entries;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    entries.push_back({name, (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, fd.ftCreationTime});
  } while (FindNextFileW(h, &fd));
  const DWORD last = GetLastError();
  FindClose(h);
  if (last != ERROR_NO_MORE_FILES) return std::nullopt;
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
  if (path.empty()) throw FileError(SystemMessage(ERROR_PATH_NOT_FOUND));
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw FileError(SystemMessage(GetLastError()));
  std::size_t done = 0;
  while (done < data.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data.data() + done, chunk, &written, nullptr) || written == 0) {
      const DWORD error = GetLastError();
      CloseHandle(h);
      throw FileError(SystemMessage(error));
    }
    done += written;
  }
  if (!CloseHandle(h)) throw FileError(SystemMessage(GetLastError()));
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
