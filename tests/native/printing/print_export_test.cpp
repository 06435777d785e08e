// The print export natively: the gateway over unixODBC + FreeTDS against the TDS stand-in, the
// native stand-in reader as PACZKI_PDF_READER, raw jobs and the reader's jobs through libcups to
// a private CUPS server. The cases are shared with the Wine build (tests/support/print_export_cases.h).
#include <stdlib.h>

#include <fstream>
#include <memory>

#include "documents/DrukEtykiet.h"
#include "exports/ExportedFunc.h"
#include "host/AppContext.h"
#include "host/scripted/script.h"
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

  static inline std::unique_ptr<CupsServer> cups_;
  static inline std::string temp_;
  tds_standin::TestServer server_;
};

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
