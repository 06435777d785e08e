/*
 * Checks the search for old files, their removal and the making of temporary folders on real files
 * in a scratch folder, and the path rules as plain functions on text and attribute bits. Paths are
 * mostly written with backslashes, as callers of the library give them, and pass through Native()
 * where a test goes to the system itself. The environment and the current folder belong to the
 * whole process, so the tests that change them do so for a limited scope.
 */
#include "printing/FileFolderTools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/path_rules.h"
#include "tests/native/documents/scratch.h"

namespace paczki::printing {
namespace {

using platform::LocalTime;
using testing_support::DayFromToday;
using testing_support::Native;
using testing_support::ScratchFolder;

// One name held against one pattern; the reason is printed when the result differs.
struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
  const char* why;
};

TEST(SearchPattern, FollowsTheWindowsSearchRules) {
  // The odd rule is that of a pattern whose extension has exactly three characters: it is also
  // held against the first three characters of a longer extension. "*.pdf" thus takes "a.pdfx"
  // through "pdf", but not "a.xpdf", whose first three are "xpd"; with "*.pdfx" or "*.pd" the
  // extension must match as a whole.
  const PatternCase cases[] = {
      {"*.pdf", "a.pdf", true, "plain match"},
      {"*.pdf", "ETYKIETA.PDF", true, "names compare without case"},
      {"*.pdf", "a.pdfx", true, "three-character extension also matches a longer one that begins with it"},
      {"*.pdf", "a.pdfxyz", true, "any longer extension"},
      {"*.p?f", "a.pdfx", true, "the short alias is matched with wildcards too"},
      {"*.pdf", "a.xpdf", false, "the extension must begin with the three characters"},
      {"*.pdf", "a.pd", false, "a shorter extension does not match"},
      {"*.pdf", "a.pdf.zpl", false, "only the last extension counts"},
      {"*.pdf", "pdf", false, "no extension at all"},
      {"*.pdfx", "a.pdfxy", false, "the rule is for three-character extensions only"},
      {"*.pd", "a.pdf", false, "a two-character extension is exact"},
      {"*.zpl", "1 - Nr wewn 17.zpl", true, "blanks and digits in names"},
      {"?.pdf", "a.pdf", true, "? is one character"},
      {"?.pdf", "ab.pdf", false, "? is not two"},
      {"*", "README", true, "* is everything"},
      {"*.*", "README", true, "*.* includes names without a point"},
      {"*.*", "a.b", true, "*.* plain"},
      {"etykieta_zbiorcza-* [?].pdf", "etykieta_zbiorcza-20230630 [0].pdf", true,
       "the print label's own name"},
      {"PROTOKÓŁ*.pdf", "protokół - 30.06.2023.pdf", true, "Polish letters compare without case"},
      {"a*b*c", "axxbyyc", true, "several stars"},
      {"a*b*c", "axxbyy", false, "several stars, last part missing"},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(FileFolderTools::PasujeDoWzorca(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name << ": " << c.why;
  }
}

TEST(CreationDay, OnlyFilesFromBeforeTheDayCount) {
  // The second argument counts only by its day: 12:15 on 30 June stands for the midnight that
  // began it, so 23:59:59 on the 29th is before it and 00:00:00 on the 30th is not.
  const LocalTime today1215{2023, 6, 30, 12, 15, 0};
  struct Case {
    LocalTime created;
    LocalTime date;
    bool before;
    const char* why;
  } cases[] = {
      {{2023, 6, 29, 23, 59, 59}, today1215, true, "one second before midnight yesterday"},
      {{2023, 6, 30, 0, 0, 0}, today1215, false, "midnight at the start of the day is not before it"},
      {{2023, 6, 30, 0, 0, 1}, {2023, 6, 30, 0, 0, 0}, false, "the time of day in the date plays no part"},
      {{2023, 6, 30, 23, 0, 0},
       {2023, 6, 30, 23, 59, 0},
       false,
       "earlier on the same day is not before the day"},
      {{2023, 6, 30, 23, 59, 0}, {2023, 7, 1, 0, 0, 0}, true, "across a month"},
      {{2022, 12, 31, 23, 59, 0}, {2023, 1, 1, 8, 0, 0}, true, "across a year"},
      {{2024, 1, 1, 0, 0, 0}, today1215, false, "a file from the future"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileFolderTools::UtworzonyPrzedDniem(c.created, c.date), c.before) << c.why;
}

// A file whose time cannot be read (here: its path is longer than one call takes, while its folder
// still opens) is later than any day, so no clearing by age removes it.
TEST_F(ScratchFolder, AFileWithoutAReadableTimeIsNeverOld) {
  std::string folder = Folder();
  // With 200 characters a level stays below the 255 bytes that Linux file systems commonly allow
  // for one name, so only the whole path grows too long.
  const std::string level(200, 'k');
  while (Native(folder).size() < 3900) {
    folder += "\\" + level;
    ASSERT_TRUE(platform::CreateFolders(folder)) << folder.size();
  }
  // The file is made relative to the open folder, because its full path would be too long for a
  // plain open().
  const int dir = ::open(Native(folder).c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  const std::string name(250, 'p');
  const int fd = ::openat(dir, (name + ".pdf").c_str(), O_WRONLY | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ::close(dir);
  // The loop ends at 3900 bytes or more, and the name adds 250, so the path is at least 4150 long.
  // If it fitted into one call, its time could be read and the test would prove nothing.
  ASSERT_GT(Native(folder).size() + name.size(), 4096u);

  const auto found = platform::FindFilesBelow(Folder());
  ASSERT_TRUE(found);
  // The search must still list the file, only without a usable time.
  ASSERT_EQ(found->size(), 1u);
  // Measured against tomorrow, a file made just now would count as old if its time were known.
  EXPECT_FALSE(FileFolderTools::UtworzonyPrzedDniem(found->front().created, DayFromToday(1)));
  // Even the last second of the year 9999 is not later than the unknown time.
  EXPECT_FALSE(FileFolderTools::UtworzonyPrzedDniem(platform::kUnknownTime, {9999, 12, 31, 23, 59, 59}));
}

// Windows: the search goes down into real folders only; a junction, a folder link or any other
// reparse point may lead anywhere, the searched folder itself included.
TEST(PathRules, SearchDescendsIntoRealFoldersOnly) {
  // The directory bit must be set and the reparse bit clear; the other bits tried here, 0x20 and
  // 0x2, do not change the answer.
  const struct {
    std::uint32_t attributes;
    bool descends;
  } cases[] = {
      {0x10, true},           // FILE_ATTRIBUTE_DIRECTORY
      {0x10 | 0x20, true},    // ... and ARCHIVE
      {0x10 | 0x400, false},  // ... and REPARSE_POINT: a junction or a folder link
      {0x10 | 0x400 | 0x2, false},
      {0x20, false},   // a file
      {0x400, false},  // a file link
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::SearchDescendsInto(c.attributes), c.descends) << c.attributes;
}

// The Windows rules of the file services, which both builds follow.
TEST(PathRules, WhereTheFolderAndTheNameOfAPathBegin) {
  // nameStart is an offset from zero. In "C:\Temp\a\x.pdf" the folder takes 9 characters, the
  // separator stands at 9 and the name begins at 10. The folder loses its last separator unless it
  // is a root, since "C:" alone would mean the drive's current folder.
  const struct {
    const char* path;
    const char* folder;
    std::size_t nameStart;
    const char* why;
  } cases[] = {
      {"C:\\Temp\\a\\x.pdf", "C:\\Temp\\a", 10, "a file in a folder"},
      {"C:\\x.pdf", "C:\\", 3, "the root keeps its separator"},
      {"C:x.pdf", "", 2, "a drive's current folder: the name begins after the colon"},
      {"\\\\serwer\\udzial\\x.pdf", "\\\\serwer\\udzial", 16, "a UNC share"},
      {"/tmp/a\\x.pdf", "/tmp/a", 7, "both separators count"},
      {"/x.pdf", "/", 1, "the POSIX root"},
      {"\\x.pdf", "\\", 1, "the root of the current drive"},
      {"x.pdf", "", 0, "no folder at all"},
      {"C:\\Etykiety\\", "C:\\Etykiety", 12, "a folder given with its separator: an empty name"},
  };
  for (const auto& c : cases) {
    // The two functions are checked together because the folder alone does not tell where the name
    // begins: "C:x.pdf" and "x.pdf" both have an empty folder, but their names start at 2 and 0.
    EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path << ": " << c.why;
    EXPECT_EQ(platform::NameStart(c.path), c.nameStart) << c.path << ": " << c.why;
  }
}

TEST(PathRules, TheLevelsAFolderCreationMayMake) {
  const struct {
    const char* path;
    std::size_t first;
    const char* why;
  } cases[] = {
      {"C:\\Temp\\a", 3, "a drive's root is never made"},
      {"c:/Temp/a", 3, "either separator, either case"},
      {"C:Temp\\a", 2, "the drive's current folder"},
      {"C:", 2, "the drive alone"},
      {"\\\\serwer\\udzial\\a\\b", 16, "a UNC share is never made: the levels start below it"},
      {"\\\\serwer\\udzial", 15, "the share alone: nothing to make"},
      {"\\\\serwer", 8, "a server alone: nothing to make"},
      {"//serwer/udzial/a", 16, "a UNC path with slashes"},
      {"\\\\?\\C:\\Temp\\a", 7, "a long-path prefix and its drive count as the share"},
      {"\\Temp\\a", 1, "the root of the current drive"},
      {"/tmp/a", 1, "the POSIX root"},
      {"Temp\\a", 0, "a relative path: every level may be made"},
      {"", 0, "nothing"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::FirstCreatableLevel(c.path), c.first) << c.path << ": " << c.why;
}

TEST(PathRules, JoiningAndTheTemporaryNameBeside) {
  // A backslash is added only where the folder does not already end in a separator. An empty
  // folder adds none, since "\a.pdf" would mean the root of the current drive.
  EXPECT_EQ(platform::JoinPath("C:\\Etykiety", "a.pdf"), "C:\\Etykiety\\a.pdf");
  EXPECT_EQ(platform::JoinPath("C:\\Etykiety\\", "a.pdf"), "C:\\Etykiety\\a.pdf");
  EXPECT_EQ(platform::JoinPath("/tmp/", "a.pdf"), "/tmp/a.pdf");
  EXPECT_EQ(platform::JoinPath("", "a.pdf"), "a.pdf") << "the current folder";

  // The temporary name is a point, at most 200 bytes of the file's name, a point, the given tag
  // and ".tmp": 1 + 200 + 1 + 8 + 4 = 214 bytes at the longest here. The cut moves back to the
  // start of a character: after 199 letters the two bytes of "ł" would end at 201, so it is
  // dropped whole.
  const struct {
    std::string path;
    std::string temporary;
    const char* why;
  } cases[] = {
      {"C:\\Etykiety\\a.pdf", "C:\\Etykiety\\.a.pdf.1a2b3c4d.tmp", "beside the file, never *.pdf"},
      {"C:a.pdf", "C:.a.pdf.1a2b3c4d.tmp", "after the drive"},
      {"a.pdf", ".a.pdf.1a2b3c4d.tmp", "in the current folder"},
      {"/tmp/" + std::string(250, 'x'), "/tmp/." + std::string(200, 'x') + ".1a2b3c4d.tmp",
       "a long name is cut so that the temporary one stays within 255 bytes"},
      {"/tmp/" + std::string(199, 'x') + "ł.pdf", "/tmp/." + std::string(199, 'x') + ".1a2b3c4d.tmp",
       "never inside a UTF-8 sequence"},
      {"/tmp/" + std::string(198, 'x') + "\xF0\x9F\x93\xA6.pdf",
       "/tmp/." + std::string(198, 'x') + ".1a2b3c4d.tmp", "nor inside a character of four bytes"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::TemporaryNameBeside(c.path, "1a2b3c4d"), c.temporary) << c.why;
}

TEST(PathRules, InvalidCharacters) {
  // A colon is accepted only after the drive letter at the start, not further along the path.
  EXPECT_FALSE(FileFolderTools::MoznaUtworzyc("C:\\Temp\\C:\\x")) << "a drive inside a path";
  EXPECT_TRUE(FileFolderTools::MoznaUtworzyc("C:\\Temp\\a\\b"));
  EXPECT_TRUE(FileFolderTools::MoznaUtworzyc("/tmp/a\\b"));
  EXPECT_FALSE(FileFolderTools::MoznaUtworzyc("/tmp/a*"));
  EXPECT_TRUE(FileFolderTools::MaNiedozwoloneZnaki("C:\\a|b"));
  EXPECT_TRUE(FileFolderTools::MaNiedozwoloneZnaki("C:\\a\tb"));
  EXPECT_FALSE(FileFolderTools::MaNiedozwoloneZnaki("C:\\Protokół - 30.06.2023.pdf"));
  // Both separators may be mixed in one path; the backslashes become slashes and the rest stays as
  // it is.
  EXPECT_EQ(platform::SystemPath("build/demo\\etykiety\\a.pdf"), "build/demo/etykiety/a.pdf");
}

class TmpFolder : public ScratchFolder {
 protected:
  // The base class comes first, as Folder() has to exist before TMPDIR can name it.
  void SetUp() override {
    ScratchFolder::SetUp();
    tmpdir_.emplace("TMPDIR", Folder());
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp(): the variable goes before the folder it points to.
    tmpdir_.reset();
    ScratchFolder::TearDown();
  }
  // Optional, so that it can begin in SetUp() and end in TearDown() instead of living as long as
  // the object.
  std::optional<testing_support::ScopedEnv> tmpdir_;
};

TEST_F(TmpFolder, MakesTheFolderBelowTheTemporaryFolder) {
  const std::string temp = Folder() + "/";
  EXPECT_EQ(platform::TempFolder(), temp);
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder(), temp)
      << "nothing: the temporary folder, with its separator";
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder(""), temp);

  const std::string two = FileFolderTools::TryToCreateTmpFolder("abc\\42");
  EXPECT_EQ(two, temp + "abc\\42") << "joined as plain text, no separator added at the end";
  EXPECT_TRUE(platform::FolderExists(temp + "abc"));
  EXPECT_TRUE(platform::FolderExists(two));
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder("abc\\42"), two) << "an existing folder is fine";
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder("abc\\43\\"), temp + "abc\\43\\");

  // A folder that cannot be made raises nothing: the caller gets the temporary folder itself back
  // and can tell the failure only by that result.
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder("C:\\x"), temp) << "a drive inside the path cannot be made";
  // A plain file now stands where the next path needs a folder.
  MakeFile("plik");
  EXPECT_EQ(FileFolderTools::TryToCreateTmpFolder("plik\\sub"), temp) << "a file on the way";
  EXPECT_FALSE(platform::FolderExists(temp + "plik\\sub"));
}

TEST_F(ScratchFolder, PreviousFilesFollowPatternAndDay) {
  EXPECT_TRUE(FileFolderTools::GetPreviousFiles(In("brak"), "*.pdf", DayFromToday(1)).empty())
      << "a missing folder gives an empty list";

  // The names test one rule each: b.pdfx is found through the three-character extension, d.PDF
  // without regard to case, and folder.pdf fits the pattern but must be left out as a folder.
  MakeFile("a.pdf");
  MakeFile("b.pdfx");
  MakeFile("c.zpl");
  MakeFolder("sub\\deeper");
  MakeFile("sub\\d.PDF");
  MakeFile("sub\\deeper\\e.pdf");
  MakeFolder("folder.pdf");

  EXPECT_TRUE(FileFolderTools::GetPreviousFiles(Folder(), "*.pdf", DayFromToday(0)).empty())
      << "files made moments ago are not older than today";

  // The caller's date is the clock: tomorrow, every file made today is older.
  const std::vector<std::string> expected = {In("a.pdf"), In("b.pdfx"), In("sub\\d.PDF"),
                                             In("sub\\deeper\\e.pdf")};
  // The comparison includes the order, so a change in how the search walks the folders shows here
  // too.
  EXPECT_EQ(FileFolderTools::GetPreviousFiles(Folder(), "*.pdf", DayFromToday(1)), expected)
      << "the files of a folder before those of its subfolders; folders are not files";
  EXPECT_EQ(FileFolderTools::GetPreviousFiles(Folder(), "*.zpl", DayFromToday(1)),
            std::vector<std::string>{In("c.zpl")});
}

TEST_F(ScratchFolder, RemovingFilesAndTheFolder) {
  const std::string dir = In("t");
  // Makes the folder again if an earlier step removed it, and returns the full paths in the order
  // given, which is the order of removal.
  auto make = [&](std::initializer_list<const char*> names) {
    MakeFolder("t");
    std::vector<std::string> list;
    for (const char* n : names) {
      MakeFile(std::string("t\\") + n);
      list.push_back(dir + "\\" + n);
    }
    return list;
  };
  const std::filesystem::path native = Native(dir);

  FileFolderTools::RemoveFilesAndFolder({});  // nothing to do, nothing raised

  auto list = make({"1.pdf", "2.pdf"});
  FileFolderTools::RemoveFilesAndFolder(list);
  EXPECT_TRUE(std::filesystem::is_directory(native)) << "RemoveFolder false keeps the emptied folder";
  EXPECT_TRUE(std::filesystem::is_empty(native));

  list = make({"1.pdf", "2.pdf"});
  // The missing path stands between two real ones, so the file after it is removed only if the
  // missing one does not stop the run.
  list.insert(list.begin() + 1, dir + "\\juz-usuniety.pdf");
  FileFolderTools::RemoveFilesAndFolder(list, true);
  EXPECT_FALSE(std::filesystem::exists(native)) << "a file already gone counts as deleted; the folder goes";

  list = make({"1.pdf"});
  // The subfolder is not in the list and keeps the folder from becoming empty, so the folder stays
  // although its removal is asked for.
  MakeFolder("t\\sub");
  FileFolderTools::RemoveFilesAndFolder(list, true);
  EXPECT_TRUE(std::filesystem::is_directory(native)) << "the folder is not removed recursively";
  // Cleared by hand, so that the next list starts without the leftover subfolder.
  std::filesystem::remove_all(native);

  // A third entry that cannot be deleted (a folder stands there): it and the later ones stay.
  list = make({"1.pdf", "2.pdf", "4.pdf"});
  MakeFolder("t\\3.pdf");
  // Index 2 puts the folder between 2.pdf and 4.pdf. The list is worked through in order and stops
  // at the first failure without an exception, so what is left shows how far it came.
  list.insert(list.begin() + 2, dir + "\\3.pdf");
  FileFolderTools::RemoveFilesAndFolder(list, true);
  EXPECT_FALSE(std::filesystem::exists(native / "1.pdf"));
  EXPECT_FALSE(std::filesystem::exists(native / "2.pdf"));
  EXPECT_TRUE(std::filesystem::exists(native / "3.pdf"));
  EXPECT_TRUE(std::filesystem::exists(native / "4.pdf"));

  // A forbidden character in a path does raise, unlike an entry that cannot be deleted.
  EXPECT_THROW(FileFolderTools::RemoveFilesAndFolder({dir + "\\a|b.pdf"}), std::invalid_argument);
}

TEST_F(ScratchFolder, FolderContentsRelativeToTheCurrentFolder) {
  MakeFolder("sub");
  // The results are collected first and checked only after the old current folder is back, so the
  // checks do not run in the changed one.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  const auto empty = platform::FolderHoldsFiles("");
  const auto onlyFolders = platform::FolderHoldsFiles("sub");
  MakeFile("a.pdf");
  // The same question as the first one, asked again now that a file stands beside the folder.
  const auto holding = platform::FolderHoldsFiles("");
  std::filesystem::current_path(previous);
  EXPECT_EQ(empty, std::optional<bool>(false)) << "the current folder, holding only a folder";
  EXPECT_EQ(onlyFolders, std::optional<bool>(false));
  EXPECT_EQ(holding, std::optional<bool>(true)) << "the current folder's file, not one of the root's";
}

TEST(Platform, GuidsAreNewAndLowerCase) {
  const std::string a = platform::NewGuid();
  const std::string b = platform::NewGuid();
  EXPECT_NE(a, b);
  // Stops the test on another length, since the positions below assume groups of 8, 4, 4, 4 and 12
  // digits with hyphens at 8, 13, 18 and 23.
  ASSERT_EQ(a.size(), 36u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      EXPECT_EQ(a[i], '-') << a;
    } else {
      EXPECT_TRUE((a[i] >= '0' && a[i] <= '9') || (a[i] >= 'a' && a[i] <= 'f')) << a;
    }
  }
}

TEST(Platform, ShortDateFollowsTheLocale) {
  {
    // The inner block ends the Polish setting before the next one begins. The second result also
    // shows that the locale is looked up again and not kept from the first call.
    const testing_support::ScopedEnv polish("LC_ALL", "pl_PL.UTF-8");
    EXPECT_EQ(platform::ShortDate({2023, 6, 30, 0, 0, 0}), "30.06.2023");
  }
  const testing_support::ScopedEnv c("LC_ALL", "C");
  EXPECT_EQ(platform::ShortDate({2023, 6, 30, 0, 0, 0}), "06/30/23") << "a format with slashes exists too";
}

}  // namespace
}  // namespace paczki::printing
