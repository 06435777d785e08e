// The Win32 file services under the rules that use them: the temporary folder, the creation-day
// rule with real file times, locked files, the user's short date.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "documents/LabelFiles.h"
#include "host/Utils.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "platform/win32/wide.h"
#include "printing/FileFolderTools.h"
#include "tests/support/label_race.h"

namespace paczki {
namespace {

using platform::win32::Widen;
using printing::FileFolderTools;

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FileFolderTools::TryToCreateTmpFolder("paczki-test-" + platform::NewGuid());
    ASSERT_TRUE(platform::FolderExists(dir_));
  }
  void TearDown() override { RemoveTree(Widen(dir_)); }

  static void RemoveTree(const std::wstring& dir) {
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          RemoveTree(dir + L"\\" + name);
        else
          DeleteFileW((dir + L"\\" + name).c_str());
      } while (FindNextFileW(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryW(dir.c_str());
  }

  std::string In(const std::string& name) const { return dir_ + "\\" + name; }
  void Make(const std::string& name) const { ASSERT_TRUE(documents::ZapiszPlikEtykiety2(In(name), {'x'})); }

  // Under Wine the creation time follows the write time, so this dates the file as a whole.
  void Date(const std::string& name, WORD y, WORD m, WORD d, WORD hh, WORD mm) const {
    SYSTEMTIME local{y, m, 0, d, hh, mm, 0, 0}, utc{};
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    HANDLE h = CreateFileW(Widen(In(name)).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, &ft, nullptr, &ft));
    CloseHandle(h);
  }

  std::string dir_;
};

TEST(TempFolder, IsTheSystemsWithItsBackslash) {
  wchar_t buf[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  EXPECT_EQ(Widen(platform::TempFolder()), std::wstring(buf, n));
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder(), platform::TempFolder());
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder("C:\\x"), platform::TempFolder())
      << "a drive inside the path";
}

TEST_F(Folder, TwoLevelsAreMade) {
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
  EXPECT_TRUE(FileFolderTools::GetPreviousFiles(In("brak"), "*.pdf", today).empty());
}

TEST_F(Folder, ALockedFileStopsTheRemoval) {
  std::vector<std::string> list;
  for (const char* n : {"1.pdf", "2.pdf", "3.pdf", "4.pdf"}) {
    Make(n);
    list.push_back(In(n));
  }
  HANDLE lock = CreateFileW(Widen(In("3.pdf")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(documents::ZapiszPlikEtykiety2(In("3.pdf"), {'y'})) << "a locked file cannot be written";
  FileFolderTools::RemoveFilesAndFolder(list, true);
  CloseHandle(lock);
  EXPECT_FALSE(platform::FileExists(In("1.pdf")));
  EXPECT_FALSE(platform::FileExists(In("2.pdf")));
  EXPECT_TRUE(platform::FileExists(In("3.pdf")));
  EXPECT_TRUE(platform::FileExists(In("4.pdf")));
  FileFolderTools::RemoveFilesAndFolder({In("3.pdf"), In("4.pdf")}, true);
  EXPECT_FALSE(platform::FolderExists(dir_)) << "emptied, so the folder goes too";
}

TEST_F(Folder, FailedWriteCarriesTheSystemsMessage) {
  const std::string path = In("brak\\plik.pdf");
  try {
    documents::ZapiszPlikEtykietyV3(platform::OnlyName(path), {'x'});
    FAIL() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Błąd zapisywania danych do pliku " + path);
    try {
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
    const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, 64);
    ASSERT_GT(n, 1);
    const std::string system = platform::win32::Narrow(std::wstring(buf, static_cast<std::size_t>(n - 1)));
    EXPECT_EQ(platform::ShortDate(day), system);
    EXPECT_EQ(documents::NazwaProtokoluOdbioru("C:\\Etykiety", day),
              "C:\\Etykiety\\Protokół - " + host::Utils().UsunZnakiSpecjalne(system) + ".pdf");
  }
}

TEST(ShortDate, PolishUserLocale) {
  EXPECT_EQ(platform::ShortDate({2023, 6, 30, 0, 0, 0}), "30.06.2023");
  const std::string guid = platform::NewGuid();
  EXPECT_EQ(guid.size(), 36u);
  EXPECT_EQ(guid.find_first_not_of("0123456789abcdef-"), std::string::npos) << guid;
}

}  // namespace
}  // namespace paczki
