// PDF printing under Wine with the stand-in reader registered in this test's own prefix: which
// key names the reader for each operation, the exact command line the reader receives, the
// minimise and the close request, the label reaching the private print server.
#include <gtest/gtest.h>
#include <windows.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/scripted/script.h"
#include "platform/process.h"
#include "printing/PdfPrinting.h"
#include "tests/wine/printing/reader_support.h"

namespace paczki {
namespace {

using namespace paczki_test;
using printing::PdfPrinting;

// The message of a failure and of each cause nested in it.
std::vector<std::string> Messages(const std::exception& e) {
  // The outermost message comes first, then each cause by recursion. rethrow_if_nested does
  // nothing when no cause is nested, so a plain exception gives exactly one element, while a
  // printing failure with one cause gives two.
  std::vector<std::string> out{e.what()};
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    for (const std::string& m : Messages(inner)) out.push_back(m);
  }
  return out;
}

// The members are built before SetUp runs: pdf1_ notes how many jobs the queue already holds, and
// log_ points PACZKI_PDFREADER_LOG at a new file. Both must happen before a test starts a reader,
// or earlier jobs would be counted and the reader's record missed.
class PdfPrintingWine : public ::testing::Test {
 protected:
  void SetUp() override {
    host::scripted::Reset();
    UnregisterReaders();
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"paczki-pdf-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    // The space and brackets in the name make the tests depend on the path being quoted: unquoted,
    // it would split into two arguments.
    file_ = folder_ + L"\\etykieta_zbiorcza-20240102 [0].pdf";
    WriteAll(file_, "%PDF-1.4 etykieta\n");
  }
  void TearDown() override {
    // Goes first because destroying the log closes every reader that wrote to it. A reader still
    // running from acrobat_ would keep that file from being deleted, and RemoveDirectoryW only
    // removes an empty folder.
    log_.reset();
    UnregisterReaders();
    DeleteFileW(file_.c_str());
    // The path is empty in tests that never call Acrobat(); the call then just fails, and its
    // result is ignored.
    DeleteFileW(acrobat_.c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  // A second copy of the stand-in, so that the command line shows which key was used.
  std::wstring Acrobat() {
    acrobat_ = folder_ + L"\\Acrobat.exe";
    EXPECT_TRUE(CopyFileW(StandIn().c_str(), acrobat_.c_str(), FALSE));
    return acrobat_;
  }

  std::string File() const { return Narrow(file_); }

  std::wstring folder_, file_, acrobat_;
  PrintQueue pdf1_{"PDF1"};
  std::unique_ptr<ReaderLog> log_ = std::make_unique<ReaderLog>();
};

TEST_F(PdfPrintingWine, TheReaderGetsTheExactLineAndPrintsTheLabel) {
  RegisterKey(kReaderKey, StandIn().c_str());
  EXPECT_TRUE(PdfPrinting::PrintPDFs({File()}, "PDF1"));
  const auto lines = log_->WaitFor("cmdline ", 1);
  ASSERT_EQ(lines.size(), 1u);
  // WaitFor has cut off the "cmdline " prefix, so this compares the whole line, including the two
  // spaces after the program and the one at the end.
  EXPECT_EQ(lines[0], Quoted(StandIn()) + "  /n /t " + Quoted(file_) + " \"PDF1\" ");
  EXPECT_EQ(pdf1_.WaitForJobs(1), std::vector<std::string>{"%PDF-1.4 etykieta\n"});
  EXPECT_EQ(log_->WaitFor("window ", 1), std::vector<std::string>{"hidden"})
      << "started with a hidden window";

  using host::scripted::EventKind;
  // Compares the full sequence, so an extra or reordered event fails too. One file gives one tick.
  std::vector<EventKind> kinds;
  for (const auto& e : host::scripted::Events()) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<EventKind>{EventKind::ProgressReset, EventKind::ProgressShow,
                                           EventKind::ProgressTick, EventKind::ProgressClose}));
}

TEST_F(PdfPrintingWine, EachOperationPrefersItsReader) {
  RegisterKey(kReaderKey, StandIn().c_str());
  RegisterKey(kAcrobatKey, Acrobat().c_str());
  // An empty printer name is passed on as "" on the command line, unlike std::nullopt, which
  // PrintPDFs refuses as an unavailable printer.
  EXPECT_TRUE(PdfPrinting::PrintPDFs({File()}, ""));
  EXPECT_TRUE(PdfPrinting::PrintPDF(File(), std::string("PDF1")));
  auto lines = log_->WaitFor("cmdline ", 2);
  ASSERT_EQ(lines.size(), 2u);
  const std::string tail = "  /n /t " + Quoted(file_) + " ";
  std::vector<std::string> expected{Quoted(StandIn()) + tail + "\"\" ",
                                    Quoted(acrobat_) + tail + "\"PDF1\" "};
  // The two readers are separate processes and may write their records in either order, so both
  // lists are sorted before they are compared.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected) << "PrintPDFs starts the Reader with an empty printer, PrintPDF full Acrobat";
}

TEST_F(PdfPrintingWine, OneFileWithNoPrinterGoesToTheDefaultPrinter) {
  RegisterKey(kReaderKey, StandIn().c_str());
  EXPECT_TRUE(PdfPrinting::PrintPDF(File(), std::nullopt));
  const auto lines = log_->WaitFor("cmdline ", 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], Quoted(StandIn()) + "  /n /t " + Quoted(file_) + " \"PDF1\" ") << "the only queue";
  EXPECT_EQ(pdf1_.WaitForJobs(1).size(), 1u);
  EXPECT_TRUE(host::scripted::Events().empty()) << "no progress window for one file";
}

TEST_F(PdfPrintingWine, TheOpenCommandIsUsedAsItIs) {
  for (const bool quoted : {false, true}) {
    SCOPED_TRACE(quoted ? "quoted" : "unquoted");
    std::wstring value = StandIn();
    // Gives the path in double quotes, or bare with two spaces before it and one after. Both must
    // lead to the same command line: outer spaces dropped, quotes not doubled.
    value = quoted ? value.insert(0, 1, L'"') + L'"' : value.insert(0, L"  ") + L' ';
    RegisterKey(kOpenKey, value.c_str());
    EXPECT_TRUE(PdfPrinting::PrintPDFs({File()}, "PDF1"));
    const auto lines = log_->WaitFor("cmdline ", 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Quoted(StandIn()) + "  /n /t " + Quoted(file_) + " \"PDF1\" ");
    // The old log must be gone before the new one is made: its destructor clears
    // PACZKI_PDFREADER_LOG, which would otherwise wipe out the value the new constructor had just
    // set. The fresh file also keeps the first turn's line from satisfying the second turn's wait.
    log_.reset();
    log_ = std::make_unique<ReaderLog>();
  }
}

TEST_F(PdfPrintingWine, NoReaderAndKeysWithoutValues) {
  using Reg = void (*)();
  const struct {
    Reg setup;
    const char* cause;
  } cases[] = {
      {[] {}, "Nie zainstalowano programu Adobe Reader."},
      {[] { RegisterKey(kReaderKey, nullptr); },
       "Klucz rejestru HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App "
       "Paths\\AcroRd32.exe nie ma wartości domyślnej."},
  };
  for (const auto& c : cases) {
    // Each case starts without any key, so the one that registers nothing really finds none.
    UnregisterReaders();
    c.setup();
    try {
      PdfPrinting::PrintPDFs({File()}, "PDF1");
      ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
      EXPECT_EQ(Messages(e), (std::vector<std::string>{"Błąd drukowania pliku PDF", c.cause}));
    }
  }
  EXPECT_TRUE(log_->Events().empty()) << "no reader started";
}

TEST_F(PdfPrintingWine, APrinterThatIsNotInstalledUnderExactlyThatName) {
  RegisterKey(kReaderKey, StandIn().c_str());
  // "pdf1" differs from the installed queue only in case. With std::nullopt the name in the
  // message is empty, which leaves two spaces in a row: "Drukarka  nie jest dostępna".
  for (const auto& [name, shown] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {std::string("pdf1"), "pdf1"}, {std::string("Brak"), "Brak"}, {std::nullopt, ""}}) {
    try {
      PdfPrinting::PrintPDFs({File()}, name);
      ADD_FAILURE() << shown;
    } catch (const std::exception& e) {
      EXPECT_EQ(Messages(e), (std::vector<std::string>{"Błąd drukowania pliku PDF",
                                                       "Drukarka " + shown + " nie jest dostępna"}));
    }
  }
  EXPECT_TRUE(log_->Events().empty());
}

TEST_F(PdfPrintingWine, APrinterNameWithAQuoteIsRefusedBeforeAnythingStarts) {
  RegisterKey(kReaderKey, StandIn().c_str());
  try {
    // Put between quotes as it is, this name would end the command line with "PDF1" /s "x", so
    // part of the name would become a switch of its own.
    PdfPrinting::PrintPDFs({File()}, std::string("PDF1\" /s \"x"));
    ADD_FAILURE() << "not refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(Messages(e).size(), 1u) << "its own message, not the printing failure";
  }
  EXPECT_TRUE(host::scripted::Events().empty()) << "not even the progress window";
  EXPECT_TRUE(log_->Events().empty());
}

// Windows found by title whatever process they belong to: a reader already up is minimised twice
// per file.
TEST_F(PdfPrintingWine, TheReaderWindowIsMinimisedTwicePerFile) {
  RegisterKey(kReaderKey, StandIn().c_str());
  platform::StartedProcess running = platform::StartProcess(Quoted(StandIn()));
  // The window has to exist before printing starts, since the minimise looks for it by title.
  ASSERT_EQ(log_->WaitFor("window ", 1).size(), 1u);
  EXPECT_TRUE(PdfPrinting::PrintPDFs({File(), File()}, "PDF1"));
  // One line from the reader started above and one for each of the two files; the same path given
  // twice is printed twice.
  EXPECT_EQ(log_->WaitFor("cmdline ", 3).size(), 3u);
  // Two files, each minimised twice, make four.
  EXPECT_EQ(log_->Starting("minimise").size(), 4u);
  EXPECT_EQ(pdf1_.WaitForJobs(2).size(), 2u);
}

// The close request reaches a started reader's main window: the visible one, not its hidden
// helper windows. The reader starts hidden, and the minimise shows it.
TEST_F(PdfPrintingWine, ACloseRequestEndsAReaderWithAMainWindow) {
  platform::StartedProcess reader = platform::StartProcess(Quoted(StandIn()));
  ASSERT_EQ(log_->WaitFor("window ", 1), std::vector<std::string>{"hidden"});
  reader.RequestCloseMainWindow();
  // Posted after any close request, so handled after it: the record shows whether one came.
  const std::vector<HWND> windows = ReaderWindows(reader.Id());
  // ReaderWindows matches process and title but not visibility, so it finds the window while it is
  // still hidden.
  ASSERT_EQ(windows.size(), 1u);
  PostMessageW(windows[0], WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_EQ(log_->WaitFor("minimise", 1).size(), 1u);
  EXPECT_TRUE(log_->Starting("close").empty()) << "a hidden window is no main window";
  reader.RequestCloseMainWindow();
  ASSERT_EQ(log_->WaitFor("close", 1).size(), 1u);
  // The close is recorded before the process has ended, so its exit is polled for at most 500 x 10
  // ms, about 5 s.
  for (int i = 0; i < 500 && !reader.HasExited(); ++i) Sleep(10);
  EXPECT_TRUE(reader.HasExited());
}

}  // namespace
}  // namespace paczki
