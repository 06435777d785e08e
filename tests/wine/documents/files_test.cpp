// The Win32 file services under the rules that use them: the temporary folder, the creation-day
// rule with real file times, locked files, the write's fault paths through the table of system
// calls (platform/win32/file_calls.h), long names, the user's short date.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "documents/PlikiEtykiet.h"
#include "host/Utils.h"
#include "platform/file_read.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "platform/win32/file_calls.h"
#include "platform/win32/wide.h"
#include "printing/FileFolderTools.h"
#include "tests/support/label_race.h"
#include "tests/support/planned_faults.h"

namespace paczki {
namespace {

using platform::win32::FileCalls;
using platform::win32::SystemFileCalls;
using platform::win32::Widen;
using printing::FileFolderTools;

// Gives each test a folder of its own under the system's temporary folder, named with a new GUID
// so that runs cannot meet, and removes it afterwards with whatever the test left in it.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FileFolderTools::TryToCreateTmpFolder("paczki-test-" + platform::NewGuid());
    ASSERT_TRUE(platform::FolderExists(dir_));
  }
  void TearDown() override { RemoveTree(Widen(dir_)); }

  // A folder goes only once it is empty, so files and subfolders are removed first, depth first.
  // No result is checked: a folder that a test has already removed yields no search handle,
  // RemoveDirectoryW fails quietly, and the teardown still passes.
  static void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = fd.cFileName;
        // The listing includes the folder itself and its parent; following "." would recurse
        // without end. In a do-while, continue jumps to the condition, so FindNextFileW still
        // moves on.
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(dir + L"\\" + name);
        else
          DeleteFileW((dir + L"\\" + name).c_str());
      } while (FindNextFileW(h, &fd));
      // Closed before RemoveDirectoryW, since an open search holds on to the folder and can keep
      // it from going.
      FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
  }

  // dir_ carries no trailing backslash, unlike the path TempFolder() returns, so one is added
  // here.
  std::string In(const std::string& name) const { return dir_ + "\\" + name; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(Widen(In("*")).c_str(), &fd);
    // A folder that is not there looks the same as an empty one to the caller.
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = fd.cFileName;
      if (name != L"." && name != L"..") names.push_back(platform::win32::Narrow(name));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // The order of a directory search depends on the file system; sorting lets the tests compare
    // whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The ASSERT returns from this helper only: the failure is recorded, but the calling test runs
  // on. The same holds for those in Date.
  void Make(const std::string& name) const { ASSERT_TRUE(documents::ZapiszPlikEtykiety2(In(name), {'x'})); }

  // Under Wine the creation time follows the write time, so this dates the file as a whole.
  void Date(const std::string& name, WORD y, WORD m, WORD d, WORD hh, WORD mm) const {
    // The third field is the day of the week, which the conversion to a file time does not use.
    // The time is given as local and turned into UTC, which file times are kept in, so 23:59 and
    // 00:00 fall on either side of local midnight in whatever zone the test runs.
    SYSTEMTIME local{y, m, 0, d, hh, mm, 0, 0}, utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    // FILE_WRITE_ATTRIBUTES is the access SetFileTime needs; the content is not opened for
    // writing.
    HANDLE h = CreateFileW(Widen(In(name)).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Sets the creation and write times alike; the null in the middle leaves the last access time
    // as it is.
    EXPECT_TRUE(SetFileTime(h, &ft, nullptr, &ft));
    CloseHandle(h);
  }

  std::string dir_;
};

TEST(TempFolder, IsTheSystemsWithItsBackslash) {
  wchar_t buf[MAX_PATH + 1];
  // The returned length leaves out the terminating null but counts the final backslash, so the
  // string built from it ends in that backslash. MAX_PATH + 1 is the longest answer the call
  // gives.
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  EXPECT_EQ(Widen(platform::TempFolder()), std::wstring(buf, n));
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder(), platform::TempFolder());
  // A path that cannot be put below the temporary folder gives the temporary folder itself, not an
  // exception.
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder("C:\\x"), platform::TempFolder())
      << "a drive inside the path";
}

TEST_F(Folder, TwoLevelsAreMade) {
  // Cuts the temporary folder off dir_, leaving "paczki-test-<guid>", and adds two levels that do
  // not exist yet. They lie inside dir_, so TearDown removes them too.
  const std::string rel = dir_.substr(platform::TempFolder().size()) + "\\" + platform::NewGuid() + "\\42";
  const std::string made = FileFolderTools::TryToCreateTmpFolder(rel);
  EXPECT_EQ(made, platform::TempFolder() + rel);
  EXPECT_TRUE(platform::FolderExists(made));
}

TEST_F(Folder, CreationDayWithRealFileTimes) {
  Make("wczoraj.pdf");
  Make("polnoc.pdf");
  Make("dzis.PDFX");
  Make("stara.zpl");
  // The current day is passed in, so the clock of the run plays no part. The rule counts days, not
  // hours: at noon on the 30th, a file from 23:59 on the 29th is only 12 hours and a minute old
  // yet listed, while one from 00:00 on the 30th is left out.
  const platform::LocalTime today{2023, 6, 30, 12, 0, 0};
  Date("wczoraj.pdf", 2023, 6, 29, 23, 59);
  Date("polnoc.pdf", 2023, 6, 30, 0, 0);
  Date("dzis.PDFX", 2023, 6, 29, 10, 0);
  Date("stara.zpl", 2023, 1, 1, 8, 0);
  std::vector<std::string> found = FileFolderTools::GetPreviousFiles(dir_, "*.pdf", today);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{In("dzis.PDFX"), In("wczoraj.pdf")}))
      << "23:59 yesterday is listed, 00:00 today is not; *.pdf also finds .PDFX";
  EXPECT_EQ(FileFolderTools::GetPreviousFiles(dir_, "*.zpl", today),
            std::vector<std::string>{In("stara.zpl")});
  // A missing folder gives an empty list and no exception.
  EXPECT_TRUE(FileFolderTools::GetPreviousFiles(In("brak"), "*.pdf", today).empty());
}

TEST_F(Folder, ALockedFileStopsTheRemoval) {
  std::vector<std::string> list;
  // The order of the list matters below: removal follows it and stops at the first file it cannot
  // delete.
  for (const char* n : {"1.pdf", "2.pdf", "3.pdf", "4.pdf"}) {
    Make(n);
    list.push_back(In(n));
  }
  // Share mode 0 keeps everyone else from opening the file, for deletion as well, until this
  // handle is closed.
  HANDLE lock = CreateFileW(Widen(In("3.pdf")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(documents::ZapiszPlikEtykiety2(In("3.pdf"), {'y'})) << "a locked file cannot be written";
  FileFolderTools::RemoveFilesAndFolder(list, true);
  CloseHandle(lock);
  EXPECT_FALSE(platform::FileExists(In("1.pdf")));
  EXPECT_FALSE(platform::FileExists(In("2.pdf")));
  EXPECT_TRUE(platform::FileExists(In("3.pdf")));
  // 4.pdf is not locked; it stays because the removal ended at 3.pdf, and the folder stays with
  // it.
  EXPECT_TRUE(platform::FileExists(In("4.pdf")));
  FileFolderTools::RemoveFilesAndFolder({In("3.pdf"), In("4.pdf")}, true);
  EXPECT_FALSE(platform::FolderExists(dir_)) << "emptied, so the folder goes too";
}

TEST_F(Folder, FailedWriteCarriesTheSystemsMessage) {
  // The subfolder "brak" is never made, so the system answers that the path was not found.
  const std::string path = In("brak\\plik.pdf");
  try {
    documents::ZapiszPlikEtykietyV3(platform::OnlyName(path), {'x'});
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Błąd zapisywania danych do pliku " + path);
    try {
      // Does nothing when the exception holds no nested one, so reaching the next line means that
      // the cause was lost.
      std::rethrow_if_nested(e);
      ADD_FAILURE() << "no cause";
    } catch (const platform::SystemError& cause) {
      EXPECT_EQ(cause.Code(), static_cast<std::uint32_t>(ERROR_PATH_NOT_FOUND)) << cause.what();
      EXPECT_NE(std::string(cause.what()).find(platform::SystemMessage(ERROR_PATH_NOT_FOUND)),
                std::string::npos)
          << cause.what();
    } catch (const std::exception& cause) {
      ADD_FAILURE() << "a cause without its error code: " << cause.what();
    }
  }
}

enum class Call { WriteFile, CloseHandle, MoveFileExW };
using Fault = testing_support::Fault<Call, DWORD>;
using Case = testing_support::FaultCase<Call, DWORD>;
// Global because the replacements below are plain functions with the Win32 signatures and have no
// object to keep state in.
testing_support::FaultPlan<Call, DWORD> plan;

// Leaves the code where the caller's GetLastError finds it, as a failing system call does.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL WINAPI PlannedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written,
                             LPOVERLAPPED overlapped) {
  const auto f = plan.Next(Call::WriteFile);
  // A planned error fails the call before anything is written; a fault with error 0 is a short
  // write instead.
  if (f && f->error) return Fail(f->error);
  // With 4096 planned and 10000 bytes asked for, 4096 really reach the file and the call succeeds,
  // reporting 4096. With no fault planned the full size passes.
  const DWORD passed = f ? static_cast<DWORD>(std::min<std::size_t>(size, f->bytes)) : size;
  return SystemFileCalls().WriteFile(file, data, passed, written, overlapped);
}
BOOL WINAPI PlannedCloseHandle(HANDLE handle) {
  // The real handle is closed even when a failure is planned; left open, it would leak and could
  // keep the temporary file from being deleted.
  const BOOL closed = SystemFileCalls().CloseHandle(handle);
  const auto f = plan.Next(Call::CloseHandle);
  return f ? Fail(f->error) : closed;
}
BOOL WINAPI PlannedMoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const auto f = plan.Next(Call::MoveFileExW);
  // A planned failure never reaches the system, so nothing moves, and "already exists" can be
  // played without such a file.
  return f ? Fail(f->error) : SystemFileCalls().MoveFileExW(from, to, flags);
}

class FileFaults : public Folder {
 protected:
  static FileCalls Planned() {
    // Starting from the system's own table keeps the calls that are not replaced working.
    FileCalls calls = SystemFileCalls();
    calls.WriteFile = &PlannedWriteFile;
    calls.CloseHandle = &PlannedCloseHandle;
    calls.MoveFileExW = &PlannedMoveFileExW;
    return calls;
  }
  const Bytes label_ = testing_support::PatternedLabel();
  const FileCalls calls_ = Planned();
  // Must stay below calls_, from which it is built: members are initialised in the order of their
  // declaration. The replacement is in place before SetUp runs.
  platform::backend::CallTable<FileCalls>::Replaced replaced_{platform::win32::FileCallTable(), calls_};
};

TEST_F(FileFaults, ANewLabelIsWholeOrNotThereAndNoTemporaryFileStays) {
  // Each case gives its reason, the faults in order, the expected code and failing call, and the
  // name the label ends up under; code 0 means that the write succeeds. In the first case 1000
  // bytes are taken, then 1, so the rest must go on from offset 1001.
  const Case cases[] = {
      {"short writes go on where they stopped",
       {{Call::WriteFile, 0, 1000}, {Call::WriteFile, 0, 1}},
       0,
       "",
       "Firma - 620.pdf"},
      {"a name taken in the meantime sends the label on",
       {{Call::MoveFileExW, ERROR_ALREADY_EXISTS}},
       0,
       "",
       "1 - Firma - 620.pdf"},
      {"a full disk in mid-file",
       {{Call::WriteFile, 0, 4096}, {Call::WriteFile, ERROR_DISK_FULL}},
       ERROR_DISK_FULL,
       "WriteFile",
       ""},
      {"a write that takes nothing and gives no code",
       {{Call::WriteFile, 0, 0}},
       ERROR_WRITE_FAULT,
       "WriteFile",
       ""},
      {"a failure shown only at close (the share went)",
       {{Call::CloseHandle, ERROR_NETNAME_DELETED}},
       ERROR_NETNAME_DELETED,
       "CloseHandle",
       ""},
      {"the first failure is the reason, not the close after it",
       {{Call::WriteFile, ERROR_DISK_FULL}, {Call::CloseHandle, ERROR_NETNAME_DELETED}},
       ERROR_DISK_FULL,
       "WriteFile",
       ""},
      {"a refused claim", {{Call::MoveFileExW, ERROR_ACCESS_DENIED}}, ERROR_ACCESS_DENIED, "MoveFileExW", ""},
  };
  // The listing is passed as a function because the folder has to be read after the write, not
  // when the helper is called.
  for (const Case& c : cases)
    testing_support::ExpectANewLabelWholeOrNotThere(plan, c, dir_, [&] { return Names(); });
}

// A rewrite (the pickup protocol) replaces the file whole or leaves it as it was.
TEST_F(FileFaults, AFailedRewriteLeavesTheFileAsItWas) {
  const Case cases[] = {
      {"a refused replace",
       {{Call::MoveFileExW, ERROR_ACCESS_DENIED}},
       ERROR_ACCESS_DENIED,
       "MoveFileExW",
       ""},
      {"a full disk in mid-file",
       {{Call::WriteFile, 0, 100}, {Call::WriteFile, ERROR_DISK_FULL}},
       ERROR_DISK_FULL,
       "WriteFile",
       ""},
  };
  const std::string path = In("Protokół - 30.06.2023.pdf");
  // Written before any fault is planned, so the one byte 'w' is the old content that each failed
  // rewrite must leave.
  ASSERT_TRUE(documents::ZapiszPlikEtykiety2(path, {'w'}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    plan.Plan(c.faults);
    try {
      platform::WriteWholeFile(path, label_);
      ADD_FAILURE() << "replaced";
    } catch (const platform::FileError& e) {
      EXPECT_EQ(std::string(e.what()), platform::SystemErrorText(c.code, c.call, path));
    }
    EXPECT_EQ(platform::ReadWholeFile(path, 16), Bytes{'w'});
    EXPECT_EQ(Names(), std::vector<std::string>{"Protokół - 30.06.2023.pdf"}) << "the temporary file stayed";
  }
}

// Under Wine a name takes 255 bytes on the Unix side: the label with a long Polish contractor's name
// is saved under its numbered name too; a number too long for any name fails in the system's words.
TEST_F(Folder, ALongNameIsSavedOrFailsInTheSystemsWords) {
  // Each round adds 15 characters, 19 bytes in UTF-8, so the loop ends after 16 rounds with 240
  // characters but 304 bytes: over a limit of 255 bytes, though not of 255 characters.
  std::string kontrahent;
  while (kontrahent.size() < 300) kontrahent += "Hurtownia Żółć ";
  const auto names = documents::NazwyEtykiety(dir_, kontrahent, "620", "17", "pdf");
  EXPECT_EQ(documents::ZapiszPlikEtykietyV3(names, {'1'}), names(0));
  // names(0) is taken by the first label, so the second goes under the next name and replaces
  // nothing.
  EXPECT_EQ(documents::ZapiszPlikEtykietyV3(names, {'2'}), names(1));
  EXPECT_TRUE(platform::FileExists(names(1)));

  // The 260 digits alone are longer than a file name may be.
  const auto tooLong = documents::NazwyEtykiety(dir_, "Firma", std::string(260, '9'), "17", "pdf");
  try {
    documents::ZapiszPlikEtykietyV3(tooLong, {'x'});
    ADD_FAILURE() << "saved";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Błąd zapisywania danych do pliku " + tooLong(0));
    const auto cause = testing_support::SystemCause(e);
    ASSERT_TRUE(cause) << "no cause with the system's code";
    // Wine answers "file not found" for a name its Unix side cannot hold; Windows answers that the
    // name is too long or invalid.
    const DWORD answers[] = {ERROR_FILE_NOT_FOUND, ERROR_FILENAME_EXCED_RANGE, ERROR_INVALID_NAME};
    EXPECT_NE(std::find(std::begin(answers), std::end(answers), cause->Code()), std::end(answers))
        << cause->what();
    // The call named is MoveFileExW: the data went into a temporary file first, and only the claim
    // of the final name failed.
    EXPECT_EQ(std::string(cause->what()),
              platform::SystemErrorText(cause->Code(), "MoveFileExW", tooLong(0)));
  }
  // The two are the labels saved above under names(0) and names(1).
  EXPECT_EQ(Names().size(), 2u) << "the temporary file of the failed write stayed";
}

// Writers sharing a folder, each name claimed by MoveFileExW without replacing.
TEST_F(Folder, WritersSharingAFolderKeepEveryLabel) {
  testing_support::WritersSharingAFolderKeepEveryLabel(dir_, 4, 60);
}

// The library writes a day as the system writes the user's short date, whatever its digits (a
// one-digit day and month: Wine's Polish form is d.MM.yyyy, Windows 10's dd.MM.yyyy), and the
// protocol's name takes it cleaned as every part of a file name is.
TEST(ShortDate, TheSystemsFormOfTheUsersShortDate) {
  for (const platform::LocalTime day :
       {platform::LocalTime{2027, 1, 3, 23, 59, 59}, platform::LocalTime{2024, 2, 29, 0, 0, 0},
        platform::LocalTime{2023, 12, 31, 12, 0, 0}}) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(day.year);
    st.wMonth = static_cast<WORD>(day.month);
    st.wDay = static_cast<WORD>(day.day);
    wchar_t buf[64];
    // The returned length counts the terminating null, hence n - 1 below and the check that n is
    // over 1.
    const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 64);
    ASSERT_GT(n, 1);
    const std::string system = platform::win32::Narrow(std::wstring(buf, static_cast<std::size_t>(n - 1)));
    EXPECT_EQ(platform::ShortDate(day), system);
    EXPECT_EQ(documents::NazwaProtokoluOdbioru("C:\\Etykiety", day),
              "C:\\Etykiety\\Protokół - " + host::Utils().UsunZnakiSpecjalne(system) + ".pdf");
  }
}

TEST(ShortDate, PolishUserLocale) {
  // The 30th has two digits, so d.MM.yyyy and dd.MM.yyyy give the same text here.
  EXPECT_EQ(platform::ShortDate({2023, 6, 30, 0, 0, 0}), "30.06.2023");
  const std::string guid = platform::NewGuid();
  // 32 hexadecimal digits and 4 hyphens, in lower case and without braces.
  EXPECT_EQ(guid.size(), 36u);
  EXPECT_EQ(guid.find_first_not_of("0123456789abcdef-"), std::string::npos) << guid;
}

}  // namespace
}  // namespace paczki
