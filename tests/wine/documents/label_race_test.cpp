// Two label downloads through the test DLL at once, as two users whose label folder is the same
// (a shared network folder) would run them: labels of the same names, each user's own bytes
// (label_race_seed.sql). Every label must end in a file of its own, whole, and no file may be
// taken by both calls.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <set>
#include <string>
#include <thread>

#include "tests/wine/documents/export_call.h"

namespace {

using paczki_test::Export6;
using paczki_test::ReadFile;

using QueueAnswer = void(__stdcall*)(const char*, const char*);
using Pending = int(__stdcall*)();
using Reset = void(__stdcall*)();

const wchar_t kRoot[] = L"C:\\paczki-wspolny";

void EmptyFolder() {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((std::wstring(kRoot) + L"\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW((std::wstring(kRoot) + L"\\" + fd.cFileName).c_str());
    } while (FindNextFileW(h, &fd));
    FindClose(h);
  }
  CreateDirectoryW(kRoot, nullptr);
}

// The contents of the files in the folder.
std::multiset<std::string> Contents() {
  std::multiset<std::string> found;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((std::wstring(kRoot) + L"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      found.insert(ReadFile(std::wstring(kRoot) + L"\\" + fd.cFileName));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return found;
}

class LabelRace : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dll_ = LoadLibraryW(L"Qarno.Trevik.Paczki.Core.Test.dll"); }

  void SetUp() override {
    ASSERT_NE(dll_, nullptr);
    connection_ = paczki_test::TdsConnectionString();
    ASSERT_NE(connection_, "") << "run through with-tds-server.sh";
  }

  template <typename F>
  F Fn(const char* name) {
    auto p = GetProcAddress(dll_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(reinterpret_cast<void*>(p));
  }

  std::string Call(int user) {
    return paczki_test::CallExport(Fn<Export6>("PaczkiPobierzEtykiete"), connection_, "2",
                                   std::to_string(user), "9", "5", "0");
  }

  static inline HMODULE dll_ = nullptr;
  std::string connection_;
};

TEST_F(LabelRace, TwoDownloadsSharingAFolderKeepEveryLabel) {
  std::multiset<std::string> expected;
  for (const int user : {1, 2})
    for (int i = 1; i <= 20; ++i) expected.insert("%PDF " + std::to_string(user * 100 + i));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    EmptyFolder();
    Fn<Reset>("ScriptReset")();
    // The group question and the folder question of both calls, in whatever order they come; an
    // opened folder is only recorded by the scripted desktop.
    for (int i = 0; i < 4; ++i) Fn<QueueAnswer>("ScriptQueueAnswer")("yes", "");
    std::string second;
    std::thread other([&] { second = Call(2); });
    const std::string first = Call(1);
    other.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
    EXPECT_EQ(Fn<Pending>("ScriptPendingAnswers")(), 0);
    const std::multiset<std::string> found = Contents();
    EXPECT_EQ(found.size(), expected.size()) << "files in the folder";
    ASSERT_EQ(found, expected) << "every label once, in a file of its own";
  }
}

}  // namespace
