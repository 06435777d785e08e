#pragma once
// The cases of the print export (ordinal 4), written once and run by both builds: natively against
// the TDS stand-in, a private CUPS server and the native stand-in reader (PACZKI_PDF_READER), and
// under Wine through the test DLL against the same kind of servers, with the Windows stand-in
// registered as the reader. Data: tests/support/print_seed.sql, one user per case. Each build
// derives its fixture from PrintExportCases, gives the hooks, and names one TEST_F per case.
//
// The print server serves kPdf (the users' printer for report "150") and kZpl (the thermal one).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "documents/DrukTermiczny.h"
#include "documents/PlikiEtykiet.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/midnight.h"
#include "tests/support/printed_jobs.h"

namespace paczki::testing_support {

inline constexpr char kPdf[] = "PDF1";
inline constexpr char kZplQueue[] = "ZPL1";

// What one started reader received: its arguments as a Windows program splits its command line.
using ReaderArgs = std::vector<std::string>;

class PrintExportCases : public ::testing::Test {
 protected:
  // The export with the case's user and company, as the host calls it; the result in UTF-8.
  virtual std::string Call(int user, int company) = 0;
  // The same call where the label files made by ArrangeEarlierDay count as of an earlier day.
  virtual std::string CallAfterEarlierDay(int user, int company) = 0;
  // Makes the file or folder count as created on an earlier day, where the build can set that.
  virtual void ArrangeEarlierDay(const std::string& path) = 0;
  // Whether today's files can be told from those of ArrangeEarlierDay in the same call.
  virtual bool KeepsTodaysFiles() = 0;
  // Makes every file write of the calls that follow fail as on a full disk, until the test ends
  // (through the table of the file calls, platform/<os>/file_calls.h); false where the calls are
  // out of the test's reach (a DLL's own).
  virtual bool FillTheDisk() = 0;
  // The host's dialogs and windows as recorded, "Kind|text|caption|number|answer" per line.
  virtual std::vector<std::string> Events() = 0;
  virtual void CancelTheChooser() = 0;
  virtual void RemoveTheReader() = 0;
  // Whether the database of this run has a combined label, and can be made to have none.
  virtual bool WithCombinedLabel() = 0;
  virtual bool WithoutCombinedLabel() = 0;
  virtual std::filesystem::path QueueFolder(const std::string& queue) = 0;
  virtual void SetEnv(const char* name, const std::string& value) = 0;
  // Ends the readers that are still up (under Windows, through their windows).
  virtual void EndReaders(const std::vector<std::uint32_t>& pids) = 0;

  void SetUp() override {
    // The cases compare the call's names and its clearing of earlier days with today.
    WaitOutMidnight();
    log_ = platform::TempFolder() + "paczki-pdfreader-" + platform::NewGuid() + ".log";
    SetEnv("PACZKI_PDFREADER_LOG", log_);
    for (const char* q : {kPdf, kZplQueue}) before_[q] = PrintedJobs(QueueFolder(q)).size();
  }
  void TearDown() override {
    EndReaders(Pids());
    std::error_code ec;
    std::filesystem::remove(Utf8Path(platform::SystemPath(log_)), ec);
  }

  // The jobs a queue printed during this test; waits (at most 10 s) for `count` of them.
  std::vector<std::string> Printed(const std::string& queue, std::size_t count = 0) {
    const auto jobs = WaitForPrintedJobs(QueueFolder(queue), before_[queue] + count);
    std::vector<std::string> out;
    for (std::size_t i = before_[queue]; i < jobs.size(); ++i) out.push_back(jobs[i].bytes);
    std::sort(out.begin(), out.end());  // readers run side by side
    return out;
  }

  // The readers started during this test, once `count` of them have come up (at most 10 s).
  std::vector<ReaderArgs> Readers(std::size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<ReaderArgs> calls = ReadLog();
    while (calls.size() < count && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      calls = ReadLog();
    }
    return calls;
  }

  bool Has(const std::string& event) {
    const auto e = Events();
    return std::any_of(e.begin(), e.end(), [&](const std::string& l) { return l.rfind(event, 0) == 0; });
  }

  static std::string NameOf(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
  }
  // The persistent folder of the print workflow's call folders, as a program is given paths.
  static std::string PrintFolder() {
    return platform::SystemPath(platform::TempFolder() + documents::kCoreTmpFolder);
  }

  // ---- the cases

  void NoSelectionShowsTheModalWindowOnce() {
    EXPECT_EQ(Call(1, 2), "");
    EXPECT_EQ(Events(), (std::vector<std::string>{
                            "ModalSetText|Nie znaleziono etykiet do wydrukowania|Nie wykonano wydruku|0|",
                            "ModalShowDialog|||0|", "ModalClose|||0|"}));
  }

  void OneMissingLabelNamesTheParcel() {
    EXPECT_EQ(Call(2, 2), "Nie udało się pobrać etykiety do paczki o nr. wewn. 17");
    EXPECT_EQ(Events(), std::vector<std::string>{"ModalClose|||0|"}) << "nothing shown, the window closed";
  }

  void ACombinedLabelIsHandedToTheReaderAndReachesTheQueue() {
    if (!WithCombinedLabel()) GTEST_SKIP() << "this run's database has no combined label";
    EXPECT_EQ(Call(3, 3), "");
    const auto readers = Readers(1);
    ASSERT_EQ(readers.size(), 1u);
    ASSERT_EQ(readers[0].size(), 5u);
    EXPECT_EQ(ReaderArgs(readers[0].begin() + 1, readers[0].end()),
              (ReaderArgs{"/n", "/t", readers[0][3], kPdf}));
    EXPECT_EQ(NameOf(readers[0][3]),
              "etykieta_zbiorcza-" + documents::DzisiejszaData(platform::LocalNow()) + " [0].pdf");
    EXPECT_EQ(readers[0][3].rfind(PrintFolder(), 0), 0u) << readers[0][3];
    EXPECT_EQ(Printed(kPdf, 1), std::vector<std::string>{"%PDF-1.4 zbiorcza"});
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"ModalSetText|Zapisywanie plików tymczasowych...||0|",
                                        "ModalShow|||0|", "ModalSetText|Drukowanie etykiet...||0|",
                                        "ModalShow|||0|", "ProgressReset|||1|", "ProgressShow|||0|",
                                        "ProgressTick|||0|", "ProgressClose|||0|", "ModalClose|||0|"}));
  }

  void NoCombinedLabelIsTheWriteFailure() {
    if (!WithoutCombinedLabel()) GTEST_SKIP() << "this run's database has a combined label";
    EXPECT_EQ(Call(3, 3), "Wystąpił błąd:\r\nBłąd zapisywania danych do pliku ");
    EXPECT_FALSE(Has("ModalSetText|Drukowanie")) << "nothing printed";
  }

  // PDF, ZPL, PDF: the two PDF files through the reader on the report printer, the ZPL file raw
  // on the thermal printer, though the last label fetched is PDF.
  void AMixedSelectionIsPrintedByEachFilesFormat() {
    EXPECT_EQ(Call(4, 2), "");
    const auto readers = Readers(2);
    ASSERT_EQ(readers.size(), 2u);
    std::vector<std::string> names;
    for (const ReaderArgs& r : readers) {
      ASSERT_EQ(r.size(), 5u);
      EXPECT_EQ(r[4], kPdf);
      names.push_back(NameOf(r[3]));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Firma A - 641.pdf", "Firma C - 643.pdf"}));
    EXPECT_EQ(Printed(kPdf, 2), (std::vector<std::string>{"%PDF-1.4 a", "%PDF-1.4 c"}));
    EXPECT_EQ(Printed(kZplQueue, 1), std::vector<std::string>{"^XA^FDb^FS^XZ"});
  }

  // The loop stops at the parcel without a label; the PDF written before it goes to the reader,
  // not raw to the thermal printer by the format the missing label left behind.
  void APdfBeforeAMissingLabelGoesToTheReader() {
    EXPECT_EQ(Call(9, 2), "");
    const auto readers = Readers(1);
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(Printed(kPdf, 1), std::vector<std::string>{"%PDF-1.4 i"});
    EXPECT_TRUE(Printed(kZplQueue).empty());
  }

  // Nothing written, and the last label fetched still decides the way: for a PDF format the reader
  // is found and the printer checked for an empty list, and no reader starts; for any other format
  // the call ends without printing.
  void AMissingFirstLabelOfPdfFormatTakesThePdfWayWithNoFile() {
    EXPECT_EQ(Call(11, 2), "");
    EXPECT_EQ(Events(), (std::vector<std::string>{"ModalSetText|Drukowanie etykiet...||0|", "ModalShow|||0|",
                                                  "ProgressReset|||0|", "ProgressShow|||0|",
                                                  "ProgressClose|||0|", "ModalClose|||0|"}));
    EXPECT_TRUE(Readers(0).empty());
    EXPECT_TRUE(Printed(kZplQueue).empty());
  }

  void AMissingFirstLabelWithoutFormatPrintsNothing() {
    EXPECT_EQ(Call(12, 2), "");
    EXPECT_EQ(Events(), (std::vector<std::string>{"ModalSetText|Drukowanie etykiet...||0|", "ModalShow|||0|",
                                                  "ModalClose|||0|"}));
    EXPECT_TRUE(Printed(kZplQueue).empty());
  }

  void ASinglePdfThatCannotBeWrittenTakesThePdfWayWithNoFile() {
    if (!FillTheDisk()) GTEST_SKIP() << "the file calls of the DLL are its own";
    EXPECT_EQ(Call(13, 2), "");
    EXPECT_EQ(Events(), (std::vector<std::string>{"ModalSetText|Zapisywanie plików tymczasowych...||0|",
                                                  "ModalShow|||0|", "ModalSetText|Drukowanie etykiet...||0|",
                                                  "ModalShow|||0|", "ProgressReset|||0|", "ProgressShow|||0|",
                                                  "ProgressClose|||0|", "ModalClose|||0|"}));
    EXPECT_TRUE(Readers(0).empty());
    EXPECT_TRUE(Printed(kPdf).empty());
  }

  void ZplWithNoPrinterAndTheChooserCancelled() {
    CancelTheChooser();
    EXPECT_EQ(Call(5, 2), documents::KomunikatDrukarkaNiedostepna(""));
    EXPECT_TRUE(Has("WybierzDrukarke|||0|"));
    EXPECT_FALSE(Has("Progress")) << "nothing for the reader";
  }

  void NoReaderInstalled() {
    RemoveTheReader();
    EXPECT_EQ(Call(6, 2), "Wystąpił błąd:\r\nBłąd drukowania pliku PDF");
    EXPECT_FALSE(Has("ProgressTick"));
    EXPECT_TRUE(Has("ModalClose"));
  }

  void APrinterNameWithADoubleQuoteIsRefused() {
    EXPECT_EQ(Call(7, 2),
              "Wystąpił błąd:\r\nNazwa drukarki [PDF1\" /s \"x] zawiera cudzysłów albo kończy się ukośnikiem "
              "odwrotnym, więc nie można jej przekazać programowi Adobe Reader.");
    EXPECT_FALSE(Has("Progress")) << "refused before the progress window";
  }

  void APocztapolLabelIsNamedByItsDispatch() {
    EXPECT_EQ(Call(10, 2), "");
    const auto readers = Readers(1);
    ASSERT_EQ(readers.size(), 1u);
    ASSERT_EQ(readers[0].size(), 5u);
    EXPECT_EQ(NameOf(readers[0][3]), "Etykieta_zbiorcza_555 - 2024-01-02.pdf");
    EXPECT_EQ(Printed(kPdf, 1), std::vector<std::string>{"%PDF-1.4 p"});
  }

  // Label files of earlier calls below the persistent folder: those of an earlier day go, with
  // the call folders they leave empty; other files, and today's, stay.
  void LabelFilesOfAnEarlierDayAreCleared() {
    const std::string root = platform::TempFolder() + documents::kCoreTmpFolder + "\\";
    const std::string emptied = platform::NewGuid(), kept = platform::NewGuid(), today = platform::NewGuid();
    for (const std::string& f : {emptied + "\\8", kept + "\\8", today + "\\8"})
      ASSERT_TRUE(platform::CreateFolders(root + f));
    const auto make = [&](const std::string& f) {
      platform::WriteWholeFile(root + f, Bytes{'x'});
      return root + f;
    };
    for (const std::string& f :
         {emptied + "\\8\\a.pdf", emptied + "\\8\\b.zpl", kept + "\\8\\c.pdf", kept + "\\8\\notatka.txt"})
      ArrangeEarlierDay(make(f));
    make(today + "\\8\\dzis.pdf");

    EXPECT_EQ(CallAfterEarlierDay(8, 2), "");
    EXPECT_FALSE(platform::FolderExists(root + emptied)) << "emptied, with its GUID level";
    EXPECT_FALSE(platform::FileExists(root + kept + "\\8\\c.pdf"));
    EXPECT_TRUE(platform::FileExists(root + kept + "\\8\\notatka.txt")) << "not a label file";
    if (KeepsTodaysFiles()) {
      EXPECT_TRUE(platform::FileExists(root + today + "\\8\\dzis.pdf"));
    }
    ASSERT_EQ(Readers(1).size(), 1u) << "and the call's own label is printed";
    EXPECT_EQ(Printed(kPdf, 1), std::vector<std::string>{"%PDF-1.4 f"});

    std::error_code ec;
    for (const std::string& f : {kept, today})
      std::filesystem::remove_all(Utf8Path(platform::SystemPath(root + f)), ec);
  }

  // Call folders of an earlier day that hold nothing (their calls wrote no label) go with their GUID
  // level; today's stay, as a call may be about to write into its own.
  void EmptyCallFoldersOfAnEarlierDayAreRemoved() {
    const std::string root = platform::TempFolder() + documents::kCoreTmpFolder + "\\";
    const std::string earlier = platform::NewGuid(), today = platform::NewGuid();
    for (const std::string& f : {earlier + "\\8", today + "\\8"})
      ASSERT_TRUE(platform::CreateFolders(root + f));
    ArrangeEarlierDay(root + earlier + "\\8");
    ArrangeEarlierDay(root + earlier);

    EXPECT_EQ(CallAfterEarlierDay(8, 2), "");
    EXPECT_FALSE(platform::FolderExists(root + earlier)) << "with its GUID level";
    if (KeepsTodaysFiles()) {
      EXPECT_TRUE(platform::FolderExists(root + today + "\\8"));
    }
    ASSERT_EQ(Readers(1).size(), 1u) << "and the call's own label is printed";
    EXPECT_EQ(Printed(kPdf, 1), std::vector<std::string>{"%PDF-1.4 f"});

    std::error_code ec;
    std::filesystem::remove_all(Utf8Path(platform::SystemPath(root + today)), ec);
  }

  // An empty document is no label, as in the label download: nothing to print.
  void AnEmptyLabelIsAMissingOne() {
    // PDF, empty, PDF: the loop stops at the empty one, and the one PDF before it is printed.
    EXPECT_EQ(Call(15, 2), "");
    EXPECT_TRUE(Has("ProgressReset|||1|")) << "one file for the reader";
    ASSERT_EQ(Readers(1).size(), 1u);
    EXPECT_EQ(Printed(kPdf, 1), std::vector<std::string>{"%PDF-1.4 l"});

    const std::size_t before = Events().size();
    EXPECT_EQ(Call(14, 2), "Nie udało się pobrać etykiety do paczki o nr. wewn. 141");
    const std::vector<std::string> events = Events();
    EXPECT_EQ(std::vector<std::string>(events.begin() + static_cast<std::ptrdiff_t>(before), events.end()),
              std::vector<std::string>{"ModalClose|||0|"})
        << "nothing written or printed";
  }

 private:
  std::string ReadLogText() {
    std::ifstream in(Utf8Path(platform::SystemPath(log_)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // "<pid> cmdline <line>" (Windows stand-in) or "<pid> arg <n> <text>" lines (POSIX stand-in),
  // each reader complete once its "<pid> window ..." line is there.
  std::vector<ReaderArgs> ReadLog() {
    std::istringstream in(ReadLogText());
    std::vector<std::string> order;
    std::map<std::string, ReaderArgs> args;
    std::map<std::string, bool> complete;
    for (std::string line; std::getline(in, line);) {
      const auto sp = line.find(' ');
      const std::string pid = line.substr(0, sp);
      const std::string rest = line.substr(sp + 1);
      if (!args.count(pid)) order.push_back(pid), args[pid];
      if (rest.rfind("cmdline ", 0) == 0) args[pid] = platform::SplitCommandLine(rest.substr(8));
      if (rest.rfind("arg ", 0) == 0) args[pid].push_back(rest.substr(rest.find(' ', 4) + 1));
      if (rest.rfind("window ", 0) == 0) complete[pid] = true;
    }
    std::vector<ReaderArgs> out;
    for (const std::string& pid : order)
      if (complete[pid]) out.push_back(args[pid]);
    return out;
  }

  std::vector<std::uint32_t> Pids() {
    std::istringstream in(ReadLogText());
    std::vector<std::uint32_t> out;
    for (std::string line; std::getline(in, line);) {
      const auto pid = static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find(' '))));
      if (std::find(out.begin(), out.end(), pid) == out.end()) out.push_back(pid);
    }
    return out;
  }

  std::string log_;
  std::map<std::string, std::size_t> before_;
};

}  // namespace paczki::testing_support
