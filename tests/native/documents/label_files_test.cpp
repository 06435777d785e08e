/*
 * Checks how label and protocol files are named and how their bytes reach the disk. The name
 * builders for labels return a callable that turns a counter into a full path; FirstFreeName and
 * the writers step through those paths until one is free. ZapiszPlikEtykiety2 given a plain path
 * replaces the file there and reports failure as false, while ZapiszPlikEtykietyV3 takes a list of
 * names, returns the one it used and throws on failure. Tests that touch the disk run in a
 * ScratchFolder, so a file count there shows whether a temporary file was left behind. Folder
 * choice is tested last, with scripted answers in place of dialogs.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "db/ProcedurySkladowane.h"
#include "documents/PlikiEtykiet.h"
#include "host/AppContext.h"
#include "host/Komunikaty.h"
#include "host/Utils.h"
#include "host/scripted/script.h"
#include "platform/system_error.h"
#include "tests/native/documents/scratch.h"
#include "tests/support/label_race.h"
#include "tests/support/planned_faults.h"

namespace paczki {
namespace {

using testing_support::Native;
using testing_support::ReadAll;
using testing_support::ScratchFolder;
using testing_support::ToBytes;

// Only the first three letters count, after lower-casing and without trimming: "pdfa" still gives
// .pdf, but " pdf" starts with a blank and falls through to .zpl.
TEST(LabelFormat, PdfWhenTheLowerCaseTextBeginsWithPdf) {
  struct Case {
    const char* format;
    const char* extension;
  } cases[] = {
      {"PDF", ".pdf"},  {"pdf ", ".pdf"}, {"pdfa", ".pdf"}, {"Pdf", ".pdf"},  // the PDF formats
      {"zpl", ".zpl"},  {"ZPL", ".zpl"},  {"", ".zpl"},     {"epl", ".zpl"},
      {" pdf", ".zpl"}, {"pd", ".zpl"},  // everything else is ZPL
  };
  for (const Case& c : cases)
    EXPECT_EQ(documents::PodajFormatPliku(c.format), c.extension) << '"' << c.format << '"';
}

// The contractor's name picks the form. If it is not empty, the name is "contractor - external
// number" and the internal number is not used; if it is empty, the external number goes straight
// before "nr wewn" and the internal one. The choice is made on the raw texts, before cleaning,
// which is why "/" as the external number still gives a small "nr".
TEST_F(ScratchFolder, SingleLabelNames) {
  struct Case {
    const char* kontrahent;
    const char* zew;
    const char* wew;
    const char* format;
    const char* name;
    const char* why;
  } cases[] = {
      {"", "620", "17", "pdf", "620nr wewn 17.pdf", "nothing between the external number and the text"},
      {"", "", "17", "zpl", "Nr wewn 17.zpl", "no external number: capital N"},
      {"Firma \"Ala\" / Kot", "620", "17", "PDF", "Firma Ala  Kot - 620.pdf",
       "the contractor name is cleaned"},
      {"Firma", "", "17", "zpl", "Firma - .zpl",
       "an empty external number leaves the dash before the extension"},
      {" ", "620", "17", "pdf", "  - 620.pdf", "a text of blanks is not empty"},
      // Numbers come from the database: none of them may lead out of the folder.
      {"", "..\\..\\Windows\\x", "17", "pdf", "....Windowsxnr wewn 17.pdf",
       "separators in the external number"},
      {"", "", "../../etc/x", "zpl", "Nr wewn ....etcx.zpl", "separators in the internal number"},
      {"Firma", "C:\\x", "17", "pdf", "Firma - Cx.pdf", "a drive in the external number"},
      {"", "/", "17", "pdf", "nr wewn 17.pdf",
       "an external number that cleaning empties still chooses the form"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(documents::UstalNazwePliku(Folder(), c.kontrahent, c.zew, c.wew, c.format), In(c.name))
        << c.why;
    EXPECT_EQ(documents::UstalNazwePliku(Folder() + "\\", c.kontrahent, c.zew, c.wew, c.format), In(c.name))
        << "a trailing backslash changes nothing: " << c.why;
  }
  // Without a folder the result is empty even when the other parts are given, unlike
  // NazwaProtokoluOdbioru, which then returns a bare file name.
  EXPECT_EQ(documents::UstalNazwePliku("", "Firma", "620", "17", "pdf"), "");
  EXPECT_EQ(documents::UstalNazwePliku("", "", "", "", ""), "");
}

// Counter 0 stands for the plain name and n for the prefix "n - ". Asking for a name reserves
// nothing, so the answer moves on only after MakeFile has put a file under the previous one.
TEST_F(ScratchFolder, SingleLabelCounterSkipsTakenNames) {
  auto name = [&] { return documents::UstalNazwePliku(Folder(), "", "", "17", "zpl"); };
  MakeFile("Nr wewn 17.zpl");
  EXPECT_EQ(name(), In("1 - Nr wewn 17.zpl"));
  MakeFile("1 - Nr wewn 17.zpl");
  EXPECT_EQ(name(), In("2 - Nr wewn 17.zpl"));
  MakeFolder("2 - Nr wewn 17.zpl");
  EXPECT_EQ(name(), In("2 - Nr wewn 17.zpl")) << "a folder of that name does not take the name";
}

// A file name takes at most 255 bytes (platform::kNameBytes): a longer contractor's name loses its
// end, and only that; the counter, the dashes, the number and the extension stay whole.
TEST(SingleLabelName, ALongContractorsNameGivesWay) {
  // One round of the text is 26 bytes, so the loop stops at 416, well past the limit whatever room
  // the counter takes.
  const std::string polski = [] {
    std::string s;
    while (s.size() < 400) s += "Przedsiębiorstwo Łódź ";  // 2-byte letters among 1-byte ones
    return s;
  }();
  struct Case {
    std::string nazwaKontrahenta;
    std::string nrPaczkiZew;
    unsigned numer;
    // The two long Polish cases leave this empty and go through the checks on size, counter and
    // ending in the second half of the loop.
    std::string expected;  // the name, "" where only its size and end are checked
    const char* why;
  } cases[] = {
      {std::string(245, 'a'), "620", 0, std::string(245, 'a') + " - 620.pdf", "255 bytes: whole"},
      {std::string(246, 'a'), "620", 0, std::string(245, 'a') + " - 620.pdf", "256 bytes: one goes"},
      {std::string(245, 'a'), "620", 1, "1 - " + std::string(241, 'a') + " - 620.pdf",
       "the counter takes its room from the name"},
      {std::string(245, 'a'), "620", 12, "12 - " + std::string(240, 'a') + " - 620.pdf", "a longer counter"},
      {polski, "620", 0, "", "a long Polish name"},
      {polski, "620", 3, "", "a long Polish name with a counter"},
      {"Firma", std::string(260, '9'), 0, "Firma - " + std::string(260, '9') + ".pdf",
       "a number that passes the limit alone: nothing is cut, the write fails"},
  };
  // The ending " - 620.pdf" takes 10 bytes, so 255 - 10 = 245 are left for the contractor. The
  // prefix "1 - " costs 4 more and leaves 241; "12 - " costs 5 and leaves 240.
  for (const Case& c : cases) {
    // The counter is passed to the callable directly, so the names come out without any file
    // having to exist.
    const std::string name =
        documents::NazwyEtykiety("C:\\Etykiety", c.nazwaKontrahenta, c.nrPaczkiZew, "17", "pdf")(c.numer);
    // The limit holds for the last part of the path alone, so the folder is taken off before
    // measuring.
    const std::string leaf = name.substr(platform::NameStart(name));
    if (!c.expected.empty()) {
      EXPECT_EQ(leaf, c.expected) << c.why;
      continue;
    }
    EXPECT_LE(leaf.size(), platform::kNameBytes) << c.why;
    // Allows 254 or 255 bytes: when the limit falls inside a 2-byte letter, its first byte has to
    // go too, which costs one byte more.
    EXPECT_GT(leaf.size(), platform::kNameBytes - 2) << c.why << ": cut no further than one letter needs";
    const std::string prefix = c.numer == 0 ? "" : std::to_string(c.numer) + " - ";
    EXPECT_EQ(leaf.substr(0, prefix.size()), prefix) << c.why;
    // 10 is the length of " - 620.pdf" in bytes; the same 10 is subtracted below to find how much
    // of the contractor's name was kept.
    EXPECT_EQ(leaf.substr(leaf.size() - 10), " - 620.pdf") << c.why;
    EXPECT_EQ(polski.compare(0, leaf.size() - prefix.size() - 10, leaf, prefix.size(),
                             leaf.size() - prefix.size() - 10),
              0)
        << c.why << ": the start of the name, no letter cut in half";
  }
}

// On the native file system (255 bytes a name): the label with a long Polish name is saved under
// its numbered name too; a number too long for any name fails in the system's words.
TEST_F(ScratchFolder, ALongNameIsSavedOrFailsInTheSystemsWords) {
  // Long enough that both names are cut, and the numbered one earlier, because "1 - " needs 4
  // bytes of the same 255.
  std::string kontrahent;
  while (kontrahent.size() < 300) kontrahent += "Hurtownia Żółć ";
  // One list serves both writes: the second finds names(0) taken by the first and moves on to
  // names(1) instead of replacing the label.
  const auto names = documents::NazwyEtykiety(Folder(), kontrahent, "620", "17", "pdf");
  const std::string first = documents::ZapiszPlikEtykietyV3(names, ToBytes("pierwsza"));
  const std::string second = documents::ZapiszPlikEtykietyV3(names, ToBytes("druga"));
  EXPECT_EQ(first, names(0));
  EXPECT_EQ(second, names(1));
  EXPECT_EQ(ReadAll(first), "pierwsza");
  EXPECT_EQ(ReadAll(second), "druga");

  // 8 bytes of "Firma - ", 260 digits and 4 of ".pdf" make 272. Only the contractor's name may be
  // shortened, and dropping it whole would not be enough.
  const std::string tooLong = In("Firma - " + std::string(260, '9') + ".pdf");
  try {
    documents::ZapiszPlikEtykietyV3(
        documents::NazwyEtykiety(Folder(), "Firma", std::string(260, '9'), "17", "pdf"), ToBytes("x"));
    ADD_FAILURE() << "saved";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Błąd zapisywania danych do pliku " + tooLong);
    // The outer exception carries the message for the user; the system's error code travels in the
    // exception nested inside it.
    const auto cause = testing_support::SystemCause(e);
    ASSERT_TRUE(cause) << "no cause with the system's code";
    EXPECT_EQ(cause->Code(), static_cast<std::uint32_t>(ENAMETOOLONG));
    // The failed call is named as link, and the path in the text is the final name, not that of
    // the temporary file.
    EXPECT_EQ(std::string(cause->what()), platform::SystemErrorText(ENAMETOOLONG, "link", tooLong));
  }
  // The two saved labels are all that may be here; a third entry would be a leftover of the write
  // that threw.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Native(Folder()))) ++files;
  EXPECT_EQ(files, 2u) << "the temporary file of the failed write stayed";
}

// A fixed moment keeps the expected names independent of the day the test runs, and 30 cannot be
// mistaken for a month if day and month are swapped.
constexpr platform::LocalTime k30Czerwca{2023, 6, 30, 12, 0, 0};

TEST_F(ScratchFolder, CombinedLabelForDownloadCountsInBrackets) {
  // The date in the name follows the locale's short form, so the locale is pinned here and put
  // back when the test ends.
  const testing_support::ScopedEnv polish("LC_ALL", "pl_PL.UTF-8");
  const auto name = [&](const char* format) {
    return platform::FirstFreeName(documents::NazwyEtykietyZbiorczejDoPobrania(Folder(), format, k30Czerwca));
  };
  EXPECT_EQ(name("pdf"), In("etykieta_zbiorcza-30.06.2023.pdf"));
  MakeFile("etykieta_zbiorcza-30.06.2023.pdf");
  EXPECT_EQ(name("pdf"), In("etykieta_zbiorcza-30.06.2023 (1).pdf"));
  MakeFile("etykieta_zbiorcza-30.06.2023 (1).pdf");
  // Here the format is reduced to .pdf or .zpl, so "PDF" continues the count of the "pdf" files,
  // while "zpl" starts again from the name without a counter.
  EXPECT_EQ(name("PDF"), In("etykieta_zbiorcza-30.06.2023 (2).pdf"));
  EXPECT_EQ(name("zpl"), In("etykieta_zbiorcza-30.06.2023.zpl"));
  EXPECT_EQ(platform::FirstFreeName(
                documents::NazwyEtykietyZbiorczejDoPobrania(Folder(), "pdf", {2024, 1, 2, 0, 0, 0})),
            In("etykieta_zbiorcza-02.01.2024.pdf"))
      << "the day given";
}

TEST_F(ScratchFolder, CombinedLabelForDownloadStaysInTheFolderUnderADateWithSlashes) {
  const testing_support::ScopedEnv c("LC_ALL", "C");  // short dates like 06/30/23
  const std::string name =
      platform::FirstFreeName(documents::NazwyEtykietyZbiorczejDoPobrania(Folder(), "pdf", k30Czerwca));
  // In this name the slashes turn into dashes; the protocol's name drops them instead, giving
  // 063023 for the same day.
  EXPECT_EQ(name, In("etykieta_zbiorcza-06-30-23.pdf"));
  // The write is part of the proof: had a slash survived, the path would point into a folder
  // etykieta_zbiorcza-06 that does not exist, and this would fail.
  EXPECT_TRUE(documents::ZapiszPlikEtykiety2(name, ToBytes("%PDF")));
}

TEST_F(ScratchFolder, CombinedLabelForPrinting) {
  // This date has a fixed form of year, month and day, so no locale is set in this test.
  EXPECT_EQ(documents::DzisiejszaData(k30Czerwca), "20230630");
  EXPECT_EQ(documents::DzisiejszaData({2024, 1, 2, 23, 59, 59}), "20240102") << "two digits each, no time";
  const auto name = [&](const std::string& format) {
    return platform::FirstFreeName(documents::NazwyEtykietyZbiorczejDoDruku(Folder(), format, k30Czerwca));
  };
  // For printing the counter is shown from the start as [0], whereas the download name has no
  // counter until its first clash.
  EXPECT_EQ(name("pdf"), In("etykieta_zbiorcza-20230630 [0].pdf"));
  EXPECT_EQ(name("PDF"), In("etykieta_zbiorcza-20230630 [0].PDF"))
      << "the format text as the database gave it";
  // Cleaning takes out the backslashes and keeps the dots, so the two ".." run together into
  // "....".
  EXPECT_EQ(name("pdf\\..\\..\\x"), In("etykieta_zbiorcza-20230630 [0].pdf....x"))
      << "a format text cannot name another folder";

  // Two calls sharing the folder: the second finds the first one's file and takes the next name.
  ASSERT_TRUE(documents::ZapiszPlikEtykiety2(name("pdf"), ToBytes("pierwsza")));
  EXPECT_EQ(name("pdf"), In("etykieta_zbiorcza-20230630 [1].pdf"));
}

TEST_F(ScratchFolder, TemporaryLabelFolderOfACall) {
  // The folder is created under TMPDIR; pointing that at the scratch folder lets TearDown remove
  // what the calls create.
  const testing_support::ScopedEnv tmpdir("TMPDIR", Folder());
  const std::string temp = platform::TempFolder();
  const std::string a = documents::UtworzFolderTymczasowyEtykiet("7");
  // 36 characters of GUID plus 2 for "\7"; the sum also shows that TempFolder() already ends with
  // its separator.
  ASSERT_EQ(a.size(), temp.size() + 36 + 2) << a;
  EXPECT_EQ(a.substr(0, temp.size()), temp);
  EXPECT_EQ(a.substr(temp.size() + 36), "\\7") << "the GUID, a backslash, the user id as given";
  EXPECT_TRUE(platform::FolderExists(a));
  EXPECT_NE(documents::UtworzFolderTymczasowyEtykiet("7"), a) << "every call a folder of its own";
}

// The name has no counter, so two protocols of one day get the same path and the later one
// replaces the earlier, as protocol_test.cpp checks on disk.
TEST(ProtocolName, TheDayCleanedAlwaysPdf) {
  {
    const testing_support::ScopedEnv polish("LC_ALL", "pl_PL.UTF-8");
    EXPECT_EQ(documents::NazwaProtokoluOdbioru("C:\\Etykiety", k30Czerwca),
              "C:\\Etykiety\\Protokół - 30.06.2023.pdf");
    EXPECT_EQ(documents::NazwaProtokoluOdbioru("C:\\Etykiety\\", k30Czerwca),
              "C:\\Etykiety\\Protokół - 30.06.2023.pdf");
    EXPECT_EQ(documents::NazwaProtokoluOdbioru("", k30Czerwca), "Protokół - 30.06.2023.pdf")
        << "no folder: the bare name, in the current folder";
  }
  const testing_support::ScopedEnv c("LC_ALL", "C");
  EXPECT_EQ(documents::NazwaProtokoluOdbioru("C:\\Etykiety", k30Czerwca),
            "C:\\Etykiety\\Protokół - 063023.pdf")
      << "the slashes of a short date are cleaned away";
}

TEST_F(ScratchFolder, WritingLeavesExactlyTheNewBytes) {
  // The old content is longer than the new, so a write that did not shorten the file would leave
  // its tail. Empty input is valid too: it succeeds and leaves a file of no bytes.
  const std::string path = In("plik.pdf");
  MakeFile("plik.pdf", "stara, znacznie dłuższa treść pliku");
  EXPECT_TRUE(documents::ZapiszPlikEtykiety2(path, ToBytes("nowa")));
  EXPECT_EQ(ReadAll(path), "nowa");
  EXPECT_TRUE(documents::ZapiszPlikEtykiety2(path, {}));
  EXPECT_EQ(ReadAll(path), "");

  const Bytes all = [] {
    Bytes b;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end. All 256 values, line ends and zero among them, must come back untranslated.
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return b;
  }();
  EXPECT_TRUE(documents::ZapiszPlikEtykiety2(In("bajty.zpl"), all));
  EXPECT_EQ(ToBytes(ReadAll(In("bajty.zpl"))), all);
}

// A write that does not fit (here: beyond the file size limit, which fails write() with EFBIG as
// a full disk fails it with ENOSPC) leaves yesterday's file whole and nothing else behind.
TEST_F(ScratchFolder, AWriteThatDoesNotFitLeavesTheOldFileWhole) {
  const std::string path = In("Protokół.pdf");
  MakeFile("Protokół.pdf", "wczorajszy, cały protokół");
  // 256 KiB against the limit of 64 KiB set below, so the write breaks off part way rather than at
  // its start.
  Bytes big(256 * 1024, 'x');
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process. It must be ignored before the limit is lowered, so that
  // write() returns an error instead.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit goes down; the hard one stays, so the old value can be restored without
  // special rights.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Results are only stored while the limit is in force and checked after it is lifted, because it
  // applies to the whole process, the test's own output files included.
  const bool written = documents::ZapiszPlikEtykiety2(path, big);
  bool threw = false;
  try {
    documents::ZapiszPlikEtykietyV3(platform::OnlyName(In("nowy.pdf")), big);
  } catch (const std::runtime_error&) {
    threw = true;
  }
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(written);
  EXPECT_TRUE(threw);
  EXPECT_EQ(ReadAll(path), "wczorajszy, cały protokół");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Native(Folder()))) ++files;
  EXPECT_EQ(files, 1u) << "a temporary file was left behind";
  // And once it fits, the new file replaces the old one whole.
  EXPECT_TRUE(documents::ZapiszPlikEtykiety2(path, big));
  EXPECT_EQ(ReadAll(path), std::string(big.begin(), big.end()));
}

TEST_F(ScratchFolder, FailedWrites) {
  MakeFolder("folder.pdf");
  const struct {
    std::string path;
    std::uint32_t code;  // errno
  } cases[] = {{In("brak\\plik.pdf"), ENOENT}, {In("folder.pdf"), EEXIST}, {"", ENOENT}};
  for (const auto& [path, code] : cases) {
    EXPECT_FALSE(documents::ZapiszPlikEtykiety2(path, ToBytes("x"))) << path;
    // The overload with a list of names must report failure the same way, even though it does not
    // replace files and has no second name to try.
    EXPECT_FALSE(documents::ZapiszPlikEtykiety2(platform::OnlyName(path), ToBytes("x"))) << path;
    try {
      documents::ZapiszPlikEtykietyV3(platform::OnlyName(path), ToBytes("x"));
      ADD_FAILURE() << "no failure raised for " << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Błąd zapisywania danych do pliku " + path);
      try {
        // Rethrows the nested cause if there is one and otherwise simply returns, which is how the
        // failure on the next line is reached.
        std::rethrow_if_nested(e);
        ADD_FAILURE() << "no cause carried for " << path;
      } catch (const platform::SystemError& cause) {
        EXPECT_EQ(cause.Code(), code) << path << ": the system's error code is kept";
        EXPECT_NE(std::string(cause.what()).find(platform::SystemMessage(code)), std::string::npos)
            << cause.what();
      } catch (const std::exception& cause) {
        ADD_FAILURE() << "a cause without its error code: " << cause.what();
      }
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Native(In("brak")))) << "no folder is created";
  // Only the folder made at the start may remain: neither the failed writes nor their temporary
  // files may add an entry.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(Native(Folder())))
    left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"folder.pdf"}) << "a temporary file stayed";
}

// Eight writers of 200 labels each into one folder, as two users' calls sharing a label folder: no
// label is lost or replaced, none is taken for another's.
TEST_F(ScratchFolder, WritersSharingAFolderKeepEveryLabel) {
  // 8 writers with 200 labels each make 1600 files that all have to find a name of their own.
  testing_support::WritersSharingAFolderKeepEveryLabel(Folder(), 8, 200);
}

TEST_F(ScratchFolder, HostTempWriterFollowsTheFormat) {
  const host::Utils utils;
  // A recognisable start value shows that the output name is left alone when nothing was written.
  std::string out = "unchanged";
  EXPECT_FALSE(utils.ZapiszPlikEtykietyTemp(platform::OnlyName(""), ToBytes("x"), ".zpl", out))
      << "no label folder";
  EXPECT_EQ(out, "unchanged");
  EXPECT_FALSE(
      utils.ZapiszPlikEtykietyTemp(platform::OnlyName(In("brak\\a.zpl")), ToBytes("x"), ".zpl", out));

  // The format supplies the extension only when the name has none, so "e.pdf" stays .pdf although
  // "zpl" is asked for. A bare format gets its point, and "ZPL" is lower-cased.
  struct Case {
    const char* name;
    const char* format;
    const char* written;
  } cases[] = {
      {"a.zpl", ".zpl", "a.zpl"},  // a name with its extension stays
      {"b", ".zpl", "b.zpl"},      // the extension with its point
      {"c", "pdf", "c.pdf"},       // a bare format
      {"d", "ZPL", "d.zpl"},         {"e.pdf", "zpl", "e.pdf"},
      {"f", "./../../x", "f.....x"},  // a format with its point is cleaned like a name: it stays here
      {"g", ".\\..\\y", "g...y"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(
        utils.ZapiszPlikEtykietyTemp(platform::OnlyName(In(c.name)), ToBytes("etykieta"), c.format, out))
        << c.name;
    EXPECT_EQ(out, In(c.written));
    EXPECT_EQ(ReadAll(out), "etykieta");
  }

  // A name that is taken is left as it is: the next one of the list is the file's.
  const auto names = documents::NazwyEtykiety(Folder(), "", "", "17", "zpl");
  ASSERT_TRUE(utils.ZapiszPlikEtykietyTemp(names, ToBytes("pierwsza"), "zpl", out));
  EXPECT_EQ(out, In("Nr wewn 17.zpl"));
  ASSERT_TRUE(utils.ZapiszPlikEtykietyTemp(names, ToBytes("druga"), "zpl", out));
  EXPECT_EQ(out, In("1 - Nr wewn 17.zpl"));
  EXPECT_EQ(ReadAll(In("Nr wewn 17.zpl")), "pierwsza");
  // OnlyName offers a single name, so there is nowhere to move on to: the call fails rather than
  // overwrite the label.
  EXPECT_FALSE(
      utils.ZapiszPlikEtykietyTemp(platform::OnlyName(In("Nr wewn 17.zpl")), ToBytes("x"), "zpl", out))
      << "a list of one taken name";
  EXPECT_EQ(ReadAll(In("Nr wewn 17.zpl")), "pierwsza");
}

// The folder check's paths that need no database: an existing folder and a cancelled choice.
class FolderCheck : public ScratchFolder {
 protected:
  // The scripted desktop is shared by the whole process; without the reset, events or answers of
  // an earlier test would be counted here.
  void SetUp() override {
    ScratchFolder::SetUp();
    host::scripted::Reset();
  }
  // Must stay declared before kom_ and proc_, which are constructed from it. It has no connection,
  // so these tests can only follow paths that do not reach the database.
  host::AppContext context_{std::nullopt, 0, 0, 1, 1, 1, 0};
  host::Komunikaty kom_{context_};
  db::ProcedurySkladowane proc_{context_};
};

TEST_F(FolderCheck, AnExistingFolderIsUsedWithoutAsking) {
  // The folder comes back exactly as given, and the empty event list shows that no dialog was
  // opened.
  EXPECT_EQ(documents::SprawdzDostepnoscFolderu(kom_, proc_, Folder()), Folder());
  EXPECT_TRUE(host::scripted::Events().empty());
}

TEST_F(FolderCheck, AMissingFolderOpensTheChooser) {
  // Stands for a cancelled dialog. The check then returns an empty text, which callers have to
  // handle as "no folder".
  host::scripted::QueueNothing();
  EXPECT_EQ(documents::SprawdzDostepnoscFolderu(kom_, proc_, In("usuniety")), "");
  host::scripted::QueueNothing();
  EXPECT_EQ(documents::SprawdzDostepnoscFolderu(kom_, proc_, ""), "") << "no folder set";
  const auto events = host::scripted::Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, host::scripted::EventKind::WybierzFolder);
  // Both queued answers were used, so the chooser opened for the empty folder as well as for the
  // missing one.
  EXPECT_EQ(host::scripted::PendingAnswers(), 0u);
}

}  // namespace
}  // namespace paczki
