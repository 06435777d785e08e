// The print export under Wine through the test DLL, as the host calls it, against the native TDS
// stand-in (PACZKI_TDS_PORT, tests/support/print_seed.sql) and the private print server, with the
// Windows stand-in registered as the reader in this test's own prefix. The cases are shared with
// the native build (tests/support/print_export_cases.h). Last, the product DLL's own windows in
// the same export, called by a host with a window of its own and by one without.
#include <objbase.h>
#include <windows.h>

#include "host/chooser_texts.h"
#include "tests/support/print_export_cases.h"
#include "tests/wine/frame/dialog_hook.h"
#include "tests/wine/printing/reader_support.h"

namespace paczki::testing_support {
namespace {

using namespace paczki_test;

using QueueAnswer = void(__stdcall*)(const char*, const char*);
using EventsFn = char*(__stdcall*)();
using Pending = int(__stdcall*)();
using Reset = void(__stdcall*)();

class PrintExportWine : public PrintExportCases {
 protected:
  static void SetUpTestSuite() { dll_ = LoadLibraryW(L"Qarno.Trevik.Paczki.Core.Test.dll"); }

  void SetUp() override {
    ASSERT_NE(dll_, nullptr);
    connection_ = TdsConnectionString();
    ASSERT_FALSE(connection_.empty()) << "run through with-tds-server.sh";
    Fn<Reset>("ScriptReset")();
    UnregisterReaders();
    RegisterKey(kReaderKey, StandIn().c_str());
    PrintExportCases::SetUp();
  }
  void TearDown() override {
    PrintExportCases::TearDown();
    EXPECT_EQ(Fn<Pending>("ScriptPendingAnswers")(), 0) << "an answer was not taken";
    UnregisterReaders();
  }

  template <typename F>
  F Fn(const char* name) {
    auto p = GetProcAddress(dll_, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(reinterpret_cast<void*>(p));
  }

  std::string Call(int user, int company) override {
    return CallExport(Fn<Export6>("PaczkiPobierzEtykieteIDrukuj"), connection_, std::to_string(company),
                      std::to_string(user), "3", "11", "5");
  }
  std::string CallAfterEarlierDay(int user, int company) override { return Call(user, company); }
  // Under Wine a file's or folder's creation time is its write time: yesterday's noon moves both.
  // Counted from today's noon in local time, so that a day of 25 hours (the clock put back) does
  // not leave "24 hours ago" on today.
  void ArrangeEarlierDay(const std::string& path) override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    now.wHour = 12;
    now.wMinute = now.wSecond = now.wMilliseconds = 0;
    FILETIME local{}, utc{};
    SystemTimeToFileTime(&now, &local);
    ULARGE_INTEGER t{{local.dwLowDateTime, local.dwHighDateTime}};
    t.QuadPart -= 24ull * 3600 * 10000000;
    local = {t.LowPart, t.HighPart};
    SYSTEMTIME yesterday{};
    FileTimeToSystemTime(&local, &yesterday);
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &yesterday, &now));
    SystemTimeToFileTime(&now, &utc);
    // Backup semantics, so that a folder opens too.
    HANDLE h = CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, &utc, nullptr, &utc));
    CloseHandle(h);
  }
  bool FillTheDisk() override { return false; }
  bool KeepsTodaysFiles() override { return true; }
  std::vector<std::string> Events() override {
    char* p = Fn<EventsFn>("ScriptEvents")();
    std::istringstream in(p ? p : "");
    CoTaskMemFree(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void CancelTheChooser() override { Fn<QueueAnswer>("ScriptQueueAnswer")("nothing", ""); }
  void RemoveTheReader() override { UnregisterReaders(); }
  // The database of a run is its seed's: a run without the combined label has a seed of its own.
  bool WithCombinedLabel() override { return Env("PACZKI_PRINT_NO_COMBINED").empty(); }
  bool WithoutCombinedLabel() override { return !WithCombinedLabel(); }
  std::filesystem::path QueueFolder(const std::string& queue) override {
    return Utf8Path("Z:" + Env("PACZKI_CUPS_OUT") + "/" + queue);
  }
  void SetEnv(const char* name, const std::string& value) override {
    SetEnvironmentVariableW(Widen(name).c_str(), Widen(value).c_str());
  }
  void EndReaders(const std::vector<std::uint32_t>& pids) override {
    for (std::uint32_t pid : pids) EndReader(pid);
  }

  static inline HMODULE dll_ = nullptr;
  std::string connection_;
};

TEST_F(PrintExportWine, NoSelectionShowsTheModalWindowOnce) {
  NoSelectionShowsTheModalWindowOnce();
}
TEST_F(PrintExportWine, OneMissingLabelNamesTheParcel) {
  OneMissingLabelNamesTheParcel();
}
TEST_F(PrintExportWine, ACombinedLabelIsHandedToTheReaderAndReachesTheQueue) {
  ACombinedLabelIsHandedToTheReaderAndReachesTheQueue();
}
TEST_F(PrintExportWine, NoCombinedLabelIsTheWriteFailure) {
  NoCombinedLabelIsTheWriteFailure();
}
TEST_F(PrintExportWine, AMixedSelectionIsPrintedByEachFilesFormat) {
  AMixedSelectionIsPrintedByEachFilesFormat();
}
TEST_F(PrintExportWine, APdfBeforeAMissingLabelGoesToTheReader) {
  APdfBeforeAMissingLabelGoesToTheReader();
}
TEST_F(PrintExportWine, AMissingFirstLabelOfPdfFormatTakesThePdfWayWithNoFile) {
  AMissingFirstLabelOfPdfFormatTakesThePdfWayWithNoFile();
}
TEST_F(PrintExportWine, AMissingFirstLabelWithoutFormatPrintsNothing) {
  AMissingFirstLabelWithoutFormatPrintsNothing();
}
TEST_F(PrintExportWine, ASinglePdfThatCannotBeWrittenTakesThePdfWayWithNoFile) {
  ASinglePdfThatCannotBeWrittenTakesThePdfWayWithNoFile();
}
TEST_F(PrintExportWine, ZplWithNoPrinterAndTheChooserCancelled) {
  ZplWithNoPrinterAndTheChooserCancelled();
}
TEST_F(PrintExportWine, NoReaderInstalled) {
  NoReaderInstalled();
}
TEST_F(PrintExportWine, APrinterNameWithADoubleQuoteIsRefused) {
  APrinterNameWithADoubleQuoteIsRefused();
}
TEST_F(PrintExportWine, APocztapolLabelIsNamedByItsDispatch) {
  APocztapolLabelIsNamedByItsDispatch();
}
TEST_F(PrintExportWine, LabelFilesOfAnEarlierDayAreCleared) {
  LabelFilesOfAnEarlierDayAreCleared();
}
TEST_F(PrintExportWine, EmptyCallFoldersOfAnEarlierDayAreRemoved) {
  EmptyCallFoldersOfAnEarlierDayAreRemoved();
}
TEST_F(PrintExportWine, AnEmptyLabelIsAMissingOne) {
  AnEmptyLabelIsAMissingOne();
}

// The export in the product DLL, whose windows are the real Win32 ones: the dialog hook checks each
// window as it comes up (its owner; the progress window clear of the message window's text).
class ProductDllCalls : public PrintExportWine {
 protected:
  static void SetUpTestSuite() {
    PrintExportWine::SetUpTestSuite();
    product_ = LoadLibraryW(L"Qarno.Trevik.Paczki.Core.dll");
  }
  void SetUp() override {
    ASSERT_NE(product_, nullptr);
    PrintExportWine::SetUp();
  }

  std::string Call(int user, int company) override {
    const auto fn = reinterpret_cast<Export6>(
        reinterpret_cast<void*>(GetProcAddress(product_, "PaczkiPobierzEtykieteIDrukuj")));
    EXPECT_NE(fn, nullptr);
    if (!fn) return "";
    return CallExport(fn, connection_, std::to_string(company), std::to_string(user), "3", "11", "5");
  }

  static std::vector<std::wstring> Captions(const std::vector<SeenDialog>& dialogs) {
    std::vector<std::wstring> captions;
    for (const SeenDialog& d : dialogs) captions.push_back(d.caption);
    return captions;
  }

  static inline HMODULE product_ = nullptr;
  Watchdog watchdog_{60000};
};

class PrintExportWindows : public ProductDllCalls {
 protected:
  void TearDown() override {
    ProductDllCalls::TearDown();
    EXPECT_EQ(hook_.PendingActions(), 0u) << "a dialog the test answered never came";
    EXPECT_EQ(GetActiveWindow(), host_.get()) << "the activation went back to the host's window";
  }

  HostWindow host_;
  DialogHook hook_{host_.get()};
};

TEST_F(PrintExportWindows, TheMessageAndProgressWindowsStayWithTheHostAndApart) {
  if (!WithCombinedLabel()) GTEST_SKIP() << "this run's database has no combined label";
  EXPECT_EQ(Call(3, 3), "");
  EXPECT_EQ(Printed(kPdf, 1), std::vector<std::string>{"%PDF-1.4 zbiorcza"});
  // One message window, its text changed in place, and the progress window beside it.
  EXPECT_EQ(Captions(hook_.Appeared()), (std::vector<std::wstring>{L"Komunikat", L"Postęp"}));
  for (const SeenDialog& d : hook_.Appeared())
    EXPECT_EQ(d.exStyle & WS_EX_APPWINDOW, 0u) << "no taskbar entry of its own: " << Utf8(d.caption);
}

TEST_F(PrintExportWindows, NoSelectionShowsTheModalWindowOverTheHost) {
  hook_.Then(DialogHook::Press(IDOK));
  EXPECT_EQ(Call(1, 2), "");
  ASSERT_EQ(hook_.Seen().size(), 1u);
  EXPECT_EQ(hook_.Seen()[0].caption, L"Nie wykonano wydruku");
  EXPECT_EQ(Utf8(hook_.Seen()[0].text), "Nie znaleziono etykiet do wydrukowania");
}

TEST_F(PrintExportWindows, ThePrinterChooserSaysWhatItIsForAndIsOwnedByTheHost) {
  // The message window came first; it is only looked at (the chooser's modal loop gets round to it).
  hook_.Then([](HWND) {});
  hook_.Then(DialogHook::Press(IDCANCEL));
  EXPECT_EQ(Call(5, 2), documents::KomunikatDrukarkaNiedostepna(""));
  EXPECT_EQ(Captions(hook_.Seen()), (std::vector<std::wstring>{L"Komunikat", L"Wybór drukarki"}));
  EXPECT_EQ(Utf8(hook_.Seen()[1].text), host::kTekstWyboruDrukarkiTermicznej);
}

// A host that calls with no window of its own: the same windows, unowned.
class PrintExportWithoutAHostWindow : public ProductDllCalls {
 protected:
  DialogHook hook_{nullptr};
};

TEST_F(PrintExportWithoutAHostWindow, TheWindowsComeUnowned) {
  hook_.Then(DialogHook::Press(IDOK));
  EXPECT_EQ(Call(1, 2), "");
  EXPECT_EQ(Captions(hook_.Seen()), std::vector<std::wstring>{L"Nie wykonano wydruku"});
  if (!WithCombinedLabel()) return;
  EXPECT_EQ(Call(3, 3), "");
  EXPECT_EQ(Captions(hook_.Appeared()),
            (std::vector<std::wstring>{L"Nie wykonano wydruku", L"Komunikat", L"Postęp"}));
}

}  // namespace
}  // namespace paczki::testing_support
