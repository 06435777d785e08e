#pragma once
// The cases of thermal label printing, written once and run by both builds: natively against the
// TDS stand-in and a private CUPS server, and in a Windows test program under Wine, where the same
// core goes through Wine's odbc32 and winspool to the same kind of servers. Each build derives its
// fixture from ThermalCases, gives the hooks, and writes PACZKI_THERMAL_CASES(Fixture).
//
// The print server serves these queues: kZpl and kPolishQueue print, kRefusingQueue refuses every job, and a
// document larger than kLimit bytes is refused on every queue (with_cups.sh --limit).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db/ProcedurySkladowane.h"
#include "documents/DrukTermiczny.h"
#include "host/AppContext.h"
#include "host/scripted/script.h"
#include "platform/files.h"
#include "platform/system_error.h"
#include "printing/RawPrinterHelper.h"
#include "tds_standin/server.h"
#include "tests/support/printed_jobs.h"

namespace paczki::testing_support {

inline constexpr char kZpl[] = "ZPL1";
inline constexpr char kPolishQueue[] = "Łódź_Etykiety";  // composed, as the spooler lists it
inline constexpr char kRefusingQueue[] = "Odmowa";
inline constexpr std::size_t kLimit = 8192;
inline constexpr char kJobName[] = "Trevik Dovo etykiety";

class ThermalCases : public ::testing::Test {
 protected:
  // The host's connection string to the database server of this run.
  virtual std::string ConnectionString() = 0;
  // Where a queue's jobs land (printed_jobs.h).
  virtual std::filesystem::path QueueFolder(const std::string& queue) = 0;
  // The calls the database server of this test has received so far.
  virtual std::vector<tds_standin::ReceivedCall> ServerCalls() = 0;

  void SetUp() override {
    host::scripted::Reset();
    // A user of its own per test: the stored printer of one test is no other test's.
    static std::atomic<int> next{100};
    user_ = next++;
    folder_ = platform::TempFolder() + "paczki-termiczne-" + platform::NewGuid();
    ASSERT_TRUE(platform::CreateFolders(folder_));
    context_ = std::make_unique<host::AppContext>(ConnectionString(), 11, 0, 7, user_, 3, 5);
    proc_ = std::make_unique<db::ProcedurySkladowane>(*context_);
  }

  void TearDown() override {
    EXPECT_EQ(host::scripted::PendingAnswers(), 0u) << "a dialog the test expected never came";
    std::error_code ec;
    std::filesystem::remove_all(Utf8Path(platform::SystemPath(folder_)), ec);
  }

  // A label file in the test's folder, as the core names paths.
  std::string Label(const std::string& name, const std::string& content) {
    const std::string path = folder_ + "\\" + name;
    std::ofstream(Utf8Path(platform::SystemPath(path)), std::ios::binary) << content;
    return path;
  }
  static std::string EveryByte() {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    return all;
  }

  std::string Print(const std::vector<std::string>& files) {
    return documents::SprawdzDrukarkeTermicznaIDrukuj(files, *context_);
  }
  void Store(const std::string& printer) {
    proc_->ZapiszParametrUzytkownikaDovo("DrukTermEtykPaczek", printer);
  }
  std::string Stored() { return proc_->PodajParametrUzytkownikaDovo("DrukTermEtykPaczek"); }

  std::vector<PrintedJob> Jobs(const std::string& queue) { return PrintedJobs(QueueFolder(queue)); }
  // The jobs a queue printed after `before` of them were there, once `count` more arrived.
  std::vector<PrintedJob> NewJobs(const std::string& queue, std::size_t before, std::size_t count) {
    std::vector<PrintedJob> jobs = WaitForPrintedJobs(QueueFolder(queue), before + count);
    return std::vector<PrintedJob>(jobs.begin() + static_cast<std::ptrdiff_t>(std::min(before, jobs.size())),
                                   jobs.end());
  }
  // The queue printed `expected` since `before` jobs and nothing else. A queue prints its jobs in
  // the order it took them, so a job of the test's own sent now arrives behind anything the call
  // under test sent: waiting for it catches a stray job that a look at the folder right after the
  // call would miss.
  void ExpectPrintedOnly(const std::string& queue, std::size_t before, std::vector<std::string> expected) {
    const std::string marker = "^XA^FDkoniec testu^FS^XZ";
    ASSERT_TRUE(printing::RawPrinterHelper::SendStringToPrinter(queue, marker));
    expected.push_back(marker);
    EXPECT_EQ(Contents(NewJobs(queue, before, expected.size())), expected);
  }
  static std::vector<std::string> Contents(const std::vector<PrintedJob>& jobs) {
    std::vector<std::string> out;
    for (const auto& j : jobs) out.push_back(j.bytes);
    return out;
  }
  static std::vector<host::scripted::EventKind> Kinds() {
    std::vector<host::scripted::EventKind> kinds;
    for (const auto& e : host::scripted::Events()) kinds.push_back(e.kind);
    return kinds;
  }

  // ---- the cases ----

  void EveryByteValueReachesTheQueueUnderTheJobName() {
    Store(kZpl);
    const std::size_t before = Jobs(kZpl).size();
    EXPECT_EQ(Print({Label("wszystkie.zpl", EveryByte())}), "");
    const auto jobs = NewJobs(kZpl, before, 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].bytes, EveryByte()) << "byte for byte, NUL, CR, LF and 0x80-0xFF included";
    EXPECT_EQ(jobs[0].title, kJobName);
    EXPECT_TRUE(host::scripted::Events().empty()) << "a stored, installed printer asks nothing";
  }

  void ThreeFilesMakeThreeJobsInOrder() {
    Store(kZpl);
    const std::size_t before = Jobs(kZpl).size();
    EXPECT_EQ(Print({Label("1.zpl", "^XA^FDpierwsza^FS^XZ"), Label("2.zpl", "^XA^FDdruga^FS^XZ"),
                     Label("3.zpl", "^XA^FDtrzecia^FS^XZ")}),
              "");
    const auto jobs = NewJobs(kZpl, before, 3);
    EXPECT_EQ(Contents(jobs),
              (std::vector<std::string>{"^XA^FDpierwsza^FS^XZ", "^XA^FDdruga^FS^XZ", "^XA^FDtrzecia^FS^XZ"}));
    for (const auto& j : jobs) EXPECT_EQ(j.title, kJobName);
  }

  void ARefusedJobDoesNotStopTheNext() {
    Store(kZpl);
    const std::size_t before = Jobs(kZpl).size();
    // The server refuses a document above its limit: the second job.
    EXPECT_EQ(Print({Label("1.zpl", "^XA1^XZ"), Label("2.zpl", std::string(8 * kLimit, 'X')),
                     Label("3.zpl", "^XA3^XZ")}),
              "");
    EXPECT_EQ(Contents(NewJobs(kZpl, before, 2)), (std::vector<std::string>{"^XA1^XZ", "^XA3^XZ"}));
  }

  void AnUnknownOrDifferentlyCasedPrinterIsNotAvailable() {
    const std::string label = Label("a.zpl", "^XA^XZ");
    const std::string rest =
        "] nie jest dostępna.\r\nWyczyść nazwę drukarki w konfiguracji i ponownie wywołaj pobranie etykiet "
        "aby wybrać z listy nową drukarkę";
    const struct {
      const char* stored;
      std::string message;
    } cases[] = {
        {"zpl1", "Drukarka wprowadzona w konfiguracji użytkownika [zpl1" + rest},
        {"ZPL1 ", "Drukarka wprowadzona w konfiguracji użytkownika [ZPL1 " + rest},
        {"Brak_Drukarki", "Drukarka wprowadzona w konfiguracji użytkownika [Brak_Drukarki" + rest},
    };
    for (const auto& [stored, message] : cases) {
      SCOPED_TRACE(stored);
      host::scripted::Reset();
      Store(stored);
      const std::size_t before = Jobs(kZpl).size();
      EXPECT_EQ(Print({label}), message);
      EXPECT_TRUE(host::scripted::Events().empty()) << "a stored name is not replaced by a choice";
      EXPECT_EQ(Stored(), stored) << "the setting stays for the user to clear";
      ExpectPrintedOnly(kZpl, before, {});
    }
  }

  void NoPrinterAndTheChooserCancelledGivesEmptyBrackets() {
    host::scripted::QueueNothing();
    const std::size_t before = Jobs(kZpl).size();
    EXPECT_EQ(Print({Label("a.zpl", "^XA^XZ")}),
              "Drukarka wprowadzona w konfiguracji użytkownika [] nie jest dostępna.\r\n"
              "Wyczyść nazwę drukarki w konfiguracji i ponownie wywołaj pobranie etykiet aby wybrać z "
              "listy nową drukarkę");
    EXPECT_EQ(Kinds(), std::vector<host::scripted::EventKind>{host::scripted::EventKind::WybierzDrukarke});
    EXPECT_EQ(Stored(), "");
    // Nothing was stored at all, not even an empty name (which would read "" too).
    for (const auto& c : ServerCalls()) EXPECT_NE(c.procedure, "RM_ZapiszParamKonf");
    ExpectPrintedOnly(kZpl, before, {});
  }

  void AChosenPrinterIsStoredAndAskedNoMore() {
    host::scripted::QueuePrinter(kZpl);
    const std::size_t before = Jobs(kZpl).size();
    EXPECT_EQ(Print({Label("1.zpl", "^XApierwsze wywołanie^XZ")}), "");
    ASSERT_EQ(host::scripted::Events().size(), 1u);
    EXPECT_EQ(host::scripted::Events()[0].kind, host::scripted::EventKind::WybierzDrukarke);
    EXPECT_EQ(Stored(), kZpl);

    host::scripted::Reset();
    EXPECT_EQ(Print({Label("2.zpl", "^XAdrugie wywołanie^XZ")}), "");
    EXPECT_TRUE(host::scripted::Events().empty()) << "the stored printer is used without asking";
    EXPECT_EQ(Contents(NewJobs(kZpl, before, 2)),
              (std::vector<std::string>{"^XApierwsze wywołanie^XZ", "^XAdrugie wywołanie^XZ"}));
  }

  void AnUnreadableFileEndsTheLoopWithThePlatformsMessage() {
    Store(kZpl);
    const std::size_t before = Jobs(kZpl).size();
    const std::string missing = folder_ + "\\brak.zpl";
    try {
      Print({Label("1.zpl", "^XA1^XZ"), missing, Label("3.zpl", "^XA3^XZ")});
      ADD_FAILURE() << "a file that cannot be read is no silent false";
    } catch (const platform::SystemError& e) {
      // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
      EXPECT_EQ(e.Code(), 2u);
      const std::string text = e.what();
      EXPECT_NE(text.find(platform::SystemMessage(2)), std::string::npos) << text;
      EXPECT_NE(text.find(missing), std::string::npos) << text;
    }
    // The job before stays; the one after is never sent.
    ExpectPrintedOnly(kZpl, before, {"^XA1^XZ"});
  }

  void APrinterNameWithPolishLettersOpensTheQueue() {
    // Through the setting and the availability check, in the code page of the host's texts.
    Store(kPolishQueue);
    std::size_t before = Jobs(kPolishQueue).size();
    EXPECT_EQ(Print({Label("pl.zpl", "^XA^FDŁódź^FS^XZ")}), "");
    EXPECT_EQ(Contents(NewJobs(kPolishQueue, before, 1)), std::vector<std::string>{"^XA^FDŁódź^FS^XZ"});

    // Decomposed, "o" and "z" each followed by U+0301 (Ł has no decomposed form): the name goes to
    // the spooler in normalization form C and opens the queue.
    const std::string decomposed =
        "Ło\xCC\x81"
        "dz\xCC\x81_Etykiety";
    ASSERT_NE(decomposed, kPolishQueue);
    before = Jobs(kPolishQueue).size();
    EXPECT_TRUE(printing::RawPrinterHelper::SendFileToPrinter(decomposed, Label("nfd.zpl", "^XAnfd^XZ")));
    EXPECT_EQ(Contents(NewJobs(kPolishQueue, before, 1)), std::vector<std::string>{"^XAnfd^XZ"});
  }

  int user_ = 0;
  std::string folder_;
  std::unique_ptr<host::AppContext> context_;
  std::unique_ptr<db::ProcedurySkladowane> proc_;
};

}  // namespace paczki::testing_support

// One test per case for a fixture derived from ThermalCases.
#define PACZKI_THERMAL_CASE(Fixture, Case) \
  TEST_F(Fixture, Case) {                  \
    Case();                                \
  }
#define PACZKI_THERMAL_CASES(Fixture)                                              \
  PACZKI_THERMAL_CASE(Fixture, EveryByteValueReachesTheQueueUnderTheJobName)       \
  PACZKI_THERMAL_CASE(Fixture, ThreeFilesMakeThreeJobsInOrder)                     \
  PACZKI_THERMAL_CASE(Fixture, ARefusedJobDoesNotStopTheNext)                      \
  PACZKI_THERMAL_CASE(Fixture, AnUnknownOrDifferentlyCasedPrinterIsNotAvailable)   \
  PACZKI_THERMAL_CASE(Fixture, NoPrinterAndTheChooserCancelledGivesEmptyBrackets)  \
  PACZKI_THERMAL_CASE(Fixture, AChosenPrinterIsStoredAndAskedNoMore)               \
  PACZKI_THERMAL_CASE(Fixture, AnUnreadableFileEndsTheLoopWithThePlatformsMessage) \
  PACZKI_THERMAL_CASE(Fixture, APrinterNameWithPolishLettersOpensTheQueue)
