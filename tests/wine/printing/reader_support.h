#pragma once
// What the Wine tests of PDF printing share: the stand-in reader (standins/pdfreader) registered
// under the registry keys that name the reader, its record, the jobs of the private print server
// (tests/support/with_cups.sh: PACZKI_CUPS_OUT/<queue>/NNNNNN.job), and the readers' windows
// closed when a test ends. Only the printing tests' own Wine prefix ever sees these keys.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/wine/documents/export_call.h"

namespace paczki_test {

// The path between double quotes, as a command line holds it (built in place: GCC 12 warns
// wrongly about "\"" + std::string temporaries).
inline std::string Quoted(const std::wstring& path) {
  std::string s = Narrow(path);
  s.insert(s.begin(), '"');
  s.push_back('"');
  return s;
}

inline std::string Env(const char* name) {
  char buffer[4096];
  const DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

inline void WriteAll(const std::wstring& path, const std::string& data) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << data;
}

// The folder of the running test program, where the build puts the stand-in too.
inline std::wstring BinFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\'));
}
inline std::wstring StandIn() {
  return BinFolder() + L"\\paczki-pdfreader.exe";
}

constexpr wchar_t kReaderKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroRd32.exe";
constexpr wchar_t kAcrobatKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Acrobat.exe";
constexpr wchar_t kOpenKey[] = L"SOFTWARE\\Classes\\acrobat\\shell\\open\\command";
constexpr wchar_t kReaderTitle[] = L"Adobe Acrobat Reader DC";

// Writes the key's default value (the key alone when `value` is null).
inline void RegisterKey(const wchar_t* key, const wchar_t* value) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  if (value) {
    const DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t));
    EXPECT_EQ(RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes),
              ERROR_SUCCESS);
  }
  RegCloseKey(h);
}

inline void UnregisterReaders() {
  for (const wchar_t* key : {kReaderKey, kAcrobatKey, kOpenKey}) RegDeleteTreeW(HKEY_LOCAL_MACHINE, key);
}

struct ReaderWindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

inline BOOL CALLBACK VisitReaderWindow(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<ReaderWindowSearch*>(p);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  wchar_t title[64];
  GetWindowTextW(w, title, 64);
  if ((s->pid == 0 || owner == s->pid) && std::wstring(title) == kReaderTitle) s->found.push_back(w);
  return TRUE;
}

// The top-level windows titled as the reader, of one process or of all.
inline std::vector<HWND> ReaderWindows(DWORD pid = 0) {
  ReaderWindowSearch search{pid, {}};
  EnumWindows(&VisitReaderWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Asks the reader process to close until it has ended (at most 10 s), so that no reader outlives
// its test.
inline void EndReader(DWORD pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return;
  for (int i = 0; i < 1000 && WaitForSingleObject(h, 10) == WAIT_TIMEOUT; ++i) {
    for (HWND w : ReaderWindows(pid)) PostMessageW(w, WM_CLOSE, 0, 0);
  }
  if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) ADD_FAILURE() << "reader " << pid << " stayed up";
  CloseHandle(h);
}

// The stand-in's record: "<pid> <event> <detail>" lines in a file of the test's own.
class ReaderLog {
 public:
  ReaderLog() {
    static int made = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"paczki-pdfreader-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++made) + L".log";
    DeleteFileW(path_.c_str());
    SetEnvironmentVariableW(L"PACZKI_PDFREADER_LOG", path_.c_str());
  }
  ~ReaderLog() {
    for (DWORD pid : Pids()) EndReader(pid);
    SetEnvironmentVariableW(L"PACZKI_PDFREADER_LOG", nullptr);
    DeleteFileW(path_.c_str());
  }
  ReaderLog(const ReaderLog&) = delete;
  ReaderLog& operator=(const ReaderLog&) = delete;

  // The readers that wrote to the record.
  std::vector<DWORD> Pids() const {
    std::istringstream in(ReadFile(path_));
    std::vector<DWORD> out;
    for (std::string line; std::getline(in, line);) {
      const DWORD pid = static_cast<DWORD>(std::stoul(line.substr(0, line.find(' '))));
      if (std::find(out.begin(), out.end(), pid) == out.end()) out.push_back(pid);
    }
    return out;
  }

  // The events without their process ids, in the order written.
  std::vector<std::string> Events() const {
    std::istringstream in(ReadFile(path_));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  std::vector<std::string> Starting(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& e : Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }
  // Waits (at most 10 s) until `count` events begin with `prefix`.
  std::vector<std::string> WaitFor(const std::string& prefix, std::size_t count) const {
    for (int i = 0; i < 1000; ++i) {
      auto found = Starting(prefix);
      if (found.size() >= count) return found;
      Sleep(10);
    }
    return Starting(prefix);
  }

 private:
  std::wstring path_;
};

// The jobs a queue of the private print server has printed, bytes in printing order.
class PrintQueue {
 public:
  // Jobs printed before this are not counted.
  explicit PrintQueue(std::string name) : name_(std::move(name)) { skip_ = All().size(); }

  // Waits (at most 10 s) until `count` new jobs are there; then the new jobs. With 0, what is
  // there now.
  std::vector<std::string> WaitForJobs(std::size_t count) const {
    std::vector<std::string> jobs;
    for (int i = 0; i < 1000; ++i) {
      jobs = All();
      if (jobs.size() >= skip_ + count) break;
      Sleep(10);
    }
    jobs.erase(jobs.begin(), jobs.begin() + static_cast<std::ptrdiff_t>(std::min(skip_, jobs.size())));
    return jobs;
  }

 private:
  std::vector<std::string> All() const {
    const std::string out = Env("PACZKI_CUPS_OUT");
    if (out.empty()) {
      ADD_FAILURE() << "run through tests/support/with_cups.sh";
      return {};
    }
    const std::wstring folder = L"Z:" + Widen(out) + L"/" + Widen(name_) + L"/";
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW((folder + L"*.job").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do names.push_back(fd.cFileName);
      while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> jobs;
    for (const std::wstring& n : names) jobs.push_back(ReadFile(folder + n));
    return jobs;
  }

  std::string name_;
  std::size_t skip_ = 0;
};

}  // namespace paczki_test
