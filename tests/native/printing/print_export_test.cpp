// The print export natively: the gateway over unixODBC + FreeTDS against the TDS stand-in, the
// native stand-in reader as PACZKI_PDF_READER, raw jobs and the reader's jobs through libcups to
// a private CUPS server. The cases are shared with the Wine build (tests/support/print_export_cases.h).
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <optional>

#include "documents/DrukEtykiet.h"
#include "exports/ExportedFunc.h"
#include "host/AppContext.h"
#include "host/scripted/script.h"
#include "platform/posix/file_calls.h"
#include "printing/PdfPrinting.h"
#include "tds_standin/server.h"
#include "tests/native/documents/scratch.h"
#include "tests/support/cups_server.h"
#include "tests/support/print_export_cases.h"

namespace paczki::testing_support {
namespace {

class PrintExport : public PrintExportCases {
 protected:
  static void SetUpTestSuite() {
    cups_ = std::make_unique<CupsServer>(std::vector<std::string>{kPdf, kZplQueue});
    // A temporary folder of this program's own: the clearing of earlier days' files here runs as
    // of tomorrow and must not reach files of programs running beside it.
    char pattern[] = "/tmp/paczki-druk.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    temp_ = pattern;
    setenv("TMPDIR", temp_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    cups_.reset();
    std::error_code ec;
    std::filesystem::remove_all(temp_, ec);
    unsetenv("TMPDIR");
  }

  void SetUp() override {
    host::scripted::Reset();
    std::ifstream seed(PACZKI_PRINT_SEED);
    for (std::string line; std::getline(seed, line);)
      if (!line.empty() && line.rfind("--", 0) != 0) server_.exec_sql(line);
    setenv("PACZKI_PDF_READER", PACZKI_PDFREADER_EXE, 1);
    PrintExportCases::SetUp();
  }
  void TearDown() override {
    PrintExportCases::TearDown();
    EXPECT_EQ(host::scripted::PendingAnswers(), 0u) << "a dialog the test expected never came";
    unsetenv("PACZKI_PDF_READER");
    unsetenv("PACZKI_PDFREADER_LOG");
  }

  std::string Call(int user, int company) override {
    return exports::ExportedFunc::PaczkiPobierzEtykieteIDrukuj(
        server_.connection_string(), std::to_string(company), std::to_string(user), "3", "11", "5");
  }
  // No file system lets a test set a creation time: the call counts tomorrow as its day instead.
  std::string CallAfterEarlierDay(int user, int company) override {
    const host::AppContext context(server_.connection_string(), 11, 0, company, user, 3, 5);
    return documents::PobierzEtykieteIDrukuj(context, std::to_string(user), DayFromToday(1));
  }
  void ArrangeEarlierDay(const std::string&) override {}
  bool FillTheDisk() override {
    static const platform::posix::FileCalls full = [] {
      platform::posix::FileCalls calls = platform::posix::SystemFileCalls();
      calls.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
      return calls;
    }();
    fullDisk_.emplace(platform::posix::FileCallTable(), full);
    return true;
  }
  bool KeepsTodaysFiles() override { return false; }
  std::vector<std::string> Events() override {
    std::istringstream in(host::scripted::EventsAsText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void CancelTheChooser() override { host::scripted::QueueNothing(); }
  void RemoveTheReader() override { unsetenv("PACZKI_PDF_READER"); }
  bool WithCombinedLabel() override { return true; }
  bool WithoutCombinedLabel() override {
    server_.exec_sql("DELETE FROM AUK_ETYKIETA WHERE ID_PACZKI = 0");
    return true;
  }
  std::filesystem::path QueueFolder(const std::string& queue) override { return cups_->QueueFolder(queue); }
  void SetEnv(const char* name, const std::string& value) override { setenv(name, value.c_str(), 1); }
  // The POSIX stand-in ends by itself once it has printed.
  void EndReaders(const std::vector<std::uint32_t>&) override {}

  std::optional<platform::backend::CallTable<platform::posix::FileCalls>::Replaced> fullDisk_;
  static inline std::unique_ptr<CupsServer> cups_;
  static inline std::string temp_;
  tds_standin::TestServer server_;
};

// The registry stand-in answers each key by a variable of its own, so the order in which the two
// print operations try the reader's keys shows natively too. The keys name the same reader under
// three names, and the reader's first argument tells which key named it.
TEST_F(PrintExport, EachOperationStartsTheReaderOfTheFirstKeyItTries) {
  unsetenv("PACZKI_PDF_READER");
  const std::string variables[] = {
      "PACZKI_HKLM_SOFTWARE_MICROSOFT_WINDOWS_CURRENTVERSION_APP_PATHS_ACRORD32_EXE",
      "PACZKI_HKLM_SOFTWARE_MICROSOFT_WINDOWS_CURRENTVERSION_APP_PATHS_ACROBAT_EXE",
      "PACZKI_HKLM_SOFTWARE_CLASSES_ACROBAT_SHELL_OPEN_COMMAND"};
  const std::string names[] = {"AcroRd32", "Acrobat", "open"};
  for (const std::string& name : names) {
    const std::filesystem::path link = std::filesystem::path(temp_) / name;
    if (!std::filesystem::exists(link)) std::filesystem::create_symlink(PACZKI_PDFREADER_EXE, link);
  }
  const std::string label = temp_ + "/etykieta.pdf";
  std::ofstream(label) << "%PDF-1.4 klucze";

  struct Case {
    std::vector<int> keys;  // indexes of the keys that exist
    const char* pdfs;       // the reader PrintPDFs starts
    const char* pdf;        // the reader PrintPDF starts
  };
  const Case cases[] = {
      {{0, 1, 2}, "AcroRd32", "Acrobat"},
      {{1, 2}, "Acrobat", "Acrobat"},
      {{0, 2}, "AcroRd32", "AcroRd32"},
      {{2}, "open", "open"},
  };
  std::size_t started = 0;
  const auto reader = [&] {
    const auto readers = Readers(++started);
    EXPECT_EQ(readers.size(), started);
    return readers.size() == started ? NameOf(readers.back().at(0)) : std::string("(none)");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    for (const std::string& v : variables) unsetenv(v.c_str());
    for (const int k : c.keys) setenv(variables[k].c_str(), (temp_ + "/" + names[k]).c_str(), 1);
    EXPECT_TRUE(printing::PdfPrinting::PrintPDFs({label}, std::string(kPdf)));
    EXPECT_EQ(reader(), c.pdfs);
    EXPECT_TRUE(printing::PdfPrinting::PrintPDF(label, std::string(kPdf)));
    EXPECT_EQ(reader(), c.pdf);
  }
  for (const std::string& v : variables) unsetenv(v.c_str());
  EXPECT_THROW(printing::PdfPrinting::PrintPDF(label, std::string(kPdf)), std::runtime_error)
      << "no key, no reader";
}

TEST_F(PrintExport, NoSelectionShowsTheModalWindowOnce) {
  NoSelectionShowsTheModalWindowOnce();
}
TEST_F(PrintExport, OneMissingLabelNamesTheParcel) {
  OneMissingLabelNamesTheParcel();
}
TEST_F(PrintExport, ACombinedLabelIsHandedToTheReaderAndReachesTheQueue) {
  ACombinedLabelIsHandedToTheReaderAndReachesTheQueue();
}
TEST_F(PrintExport, NoCombinedLabelIsTheWriteFailure) {
  NoCombinedLabelIsTheWriteFailure();
}
TEST_F(PrintExport, AMixedSelectionIsPrintedByEachFilesFormat) {
  AMixedSelectionIsPrintedByEachFilesFormat();
}
TEST_F(PrintExport, APdfBeforeAMissingLabelGoesToTheReader) {
  APdfBeforeAMissingLabelGoesToTheReader();
}
TEST_F(PrintExport, AMissingFirstLabelOfPdfFormatTakesThePdfWayWithNoFile) {
  AMissingFirstLabelOfPdfFormatTakesThePdfWayWithNoFile();
}
TEST_F(PrintExport, AMissingFirstLabelWithoutFormatPrintsNothing) {
  AMissingFirstLabelWithoutFormatPrintsNothing();
}
TEST_F(PrintExport, ASinglePdfThatCannotBeWrittenTakesThePdfWayWithNoFile) {
  ASinglePdfThatCannotBeWrittenTakesThePdfWayWithNoFile();
}
TEST_F(PrintExport, ZplWithNoPrinterAndTheChooserCancelled) {
  ZplWithNoPrinterAndTheChooserCancelled();
}
TEST_F(PrintExport, NoReaderInstalled) {
  NoReaderInstalled();
}
TEST_F(PrintExport, APrinterNameWithADoubleQuoteIsRefused) {
  APrinterNameWithADoubleQuoteIsRefused();
}
TEST_F(PrintExport, APocztapolLabelIsNamedByItsDispatch) {
  APocztapolLabelIsNamedByItsDispatch();
}
// The call reads the clock once: one that starts at 23:59:59 names its combined label by that day,
// however late the label comes.
TEST_F(PrintExport, TheDayTheCallStartedNamesTheCombinedLabel) {
  const host::AppContext context(server_.connection_string(), 11, 0, 3, 3, 3, 5);
  EXPECT_EQ(documents::PobierzEtykieteIDrukuj(context, "3", {2031, 2, 3, 23, 59, 59}), "");
  const auto readers = Readers(1);
  ASSERT_EQ(readers.size(), 1u);
  ASSERT_EQ(readers[0].size(), 5u);
  EXPECT_EQ(NameOf(readers[0][3]), "etykieta_zbiorcza-20310203 [0].pdf");
}

TEST_F(PrintExport, LabelFilesOfAnEarlierDayAreCleared) {
  LabelFilesOfAnEarlierDayAreCleared();
}
TEST_F(PrintExport, EmptyCallFoldersOfAnEarlierDayAreRemoved) {
  EmptyCallFoldersOfAnEarlierDayAreRemoved();
}
TEST_F(PrintExport, AnEmptyLabelIsAMissingOne) {
  AnEmptyLabelIsAMissingOne();
}

}  // namespace
}  // namespace paczki::testing_support
