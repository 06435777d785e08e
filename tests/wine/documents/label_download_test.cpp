// The label download export of the product DLL as the host calls it, against the native TDS test
// server (port in PACZKI_TDS_PORT, data from label_download_seed.sql), with the DLL's own Win32
// dialogs, owned by the test host's window, answered from this thread by the CBT hook. The folder question is
// answered no: opening a folder starts Wine's explorer, which never exits.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/midnight.h"
#include "tests/support/printed_jobs.h"
#include "tests/wine/documents/export_call.h"
#include "tests/wine/frame/dialog_hook.h"

namespace {

using paczki_test::DialogHook;
using paczki_test::Utf8;
using paczki_test::Watchdog;

using paczki_test::Export6;
using paczki_test::ReadFile;
using paczki_test::Widen;

const wchar_t kRoot[] = L"C:\\paczki-etykiety";
// These texts are compared whole with what the dialogs show, so a change of wording in the DLL has
// to be made here too.
const char kGrupowo[] = "Czy chcesz grupowo pobrać etykiety dla zaznaczonych paczek?";
const char kFolder[] = "Czy otworzyć folder z pobranymi etykietami?";
const char kPlik[] = "Czy otworzyć plik etykiety?";

// The names of the entries directly in `folder` (files or folders).
std::set<std::wstring> Entries(const std::wstring& folder, bool folders) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
  // A missing folder gives an empty set, so a test that expects no files also passes when the
  // folder is not there.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = fd.cFileName;
    const bool isFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (name != L"." && name != L".." && isFolder == folders) names.insert(name);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
  return names;
}

// Entries returns finished sets with its search already closed, so nothing is deleted under an
// open search. Subfolders are emptied before the folder itself is removed.
void RemoveTree(const std::wstring& folder) {
  for (const auto& f : Entries(folder, false)) DeleteFileW((folder + L"\\" + f).c_str());
  for (const auto& d : Entries(folder, true)) RemoveTree(folder + L"\\" + d);
  RemoveDirectoryW(folder.c_str());
}

std::wstring TempFolder() {
  wchar_t buf[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, buf);
  // The path ends in a backslash, so callers append a name directly.
  return std::wstring(buf, n);
}

std::wstring ShortDate() {
  wchar_t date[64];
  // The null date asks for today in local time; n counts the terminating null, which is cut off
  // below.
  const int n = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, nullptr, nullptr, date, 64);
  return std::wstring(date, static_cast<std::size_t>(n - 1));
}

// The export shows its dialogs on the calling thread and returns once they are closed, so each
// test queues its answers in hook_ first, then makes the call, then checks the dialogs seen and
// the files left on disk.
class LabelDownloadExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dll_ = LoadLibraryW(L"Qarno.Trevik.Paczki.Core.dll");
    ASSERT_NE(dll_, nullptr);
    // A fresh tree each run: the prefix outlives the test.
    RemoveTree(kRoot);
    CreateDirectoryW(kRoot, nullptr);
    // One folder for each user whose labels are saved under the root. There is none for user 4,
    // whose test needs the folder to be missing.
    for (const wchar_t* user : {L"\\u2", L"\\u3", L"\\u5", L"\\u6", L"\\u7", L"\\u8", L"\\u9", L"\\u10"})
      CreateDirectoryW((std::wstring(kRoot) + user).c_str(), nullptr);
  }

  void SetUp() override {
    // A failed ASSERT in SetUpTestSuite leaves only that function, so each test checks the library
    // again before using it.
    ASSERT_NE(dll_, nullptr);
    // A combined label is named by the day of the call, which the test reads again after it.
    paczki::testing_support::WaitOutMidnight();
    connection_ = paczki_test::TdsConnectionString();
    ASSERT_NE(connection_, "") << "run through with-tds-server.sh";
  }

  void TearDown() override {
    // Catches the opposite of an unexpected dialog: an answer still queued because fewer dialogs
    // came than planned.
    EXPECT_EQ(hook_.PendingActions(), 0u) << "a dialog the test answered never came";
  }

  std::string Call(int user, int firm = 2) {
    const auto fn =
        reinterpret_cast<Export6>(reinterpret_cast<void*>(GetProcAddress(dll_, "PaczkiPobierzEtykiete")));
    // EXPECT with an explicit return, since ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_NE(fn, nullptr);
    if (!fn) return "";
    return paczki_test::CallExport(fn, connection_, std::to_string(firm), std::to_string(user), "9", "5",
                                   "0");
  }

  // Every dialog seen, as "caption|text".
  std::vector<std::string> Seen() const {
    std::vector<std::string> seen;
    for (const auto& d : hook_.Seen()) seen.push_back(Utf8(d.caption) + "|" + Utf8(d.text));
    return seen;
  }

  static std::string Question(const char* text) { return std::string("Pytanie|") + text; }
  static std::wstring In(const wchar_t* user) { return std::wstring(kRoot) + user; }

  // Static, so that one loaded library serves all the tests of the suite; it is not freed between
  // them.
  static inline HMODULE dll_ = nullptr;
  std::string connection_;
  Watchdog watchdog_{60000};
  // Must be declared before hook_, which is built with this window's handle.
  paczki_test::HostWindow host_;
  DialogHook hook_{host_.get()};
};

TEST_F(LabelDownloadExport, NoSelectionNoDialog) {
  // CallExport marks a null result with a text of its own, so comparing with "" also checks that
  // the export returned a real, empty string.
  EXPECT_EQ(Call(1), "");
  EXPECT_TRUE(Seen().empty());
}

TEST_F(LabelDownloadExport, NoToTheGroupQuestion) {
  hook_.Then(DialogHook::Press(IDNO));
  EXPECT_EQ(Call(2), "");
  EXPECT_EQ(Seen(), std::vector<std::string>{Question(kGrupowo)});
  ASSERT_EQ(hook_.Seen().size(), 1u);
  // The ampersands mark the access keys. There are two buttons only, so the question cannot be
  // cancelled.
  EXPECT_EQ(hook_.Seen()[0].buttons, (std::vector<std::wstring>{L"&Tak", L"&Nie"}));
  EXPECT_TRUE(Entries(In(L"\\u2"), false).empty());
}

TEST_F(LabelDownloadExport, CombinedShipxLabelInTheLabelFolder) {
  hook_.Then(DialogHook::Press(IDYES));
  hook_.Then(DialogHook::Press(IDNO));
  EXPECT_EQ(Call(3, 5), "");
  EXPECT_EQ(Seen(), (std::vector<std::string>{Question(kGrupowo), Question(kFolder)}));
  // Worked out after the call; WaitOutMidnight in SetUp is there to keep both on the same day.
  const std::wstring name = L"etykieta_zbiorcza-" + ShortDate() + L".pdf";
  EXPECT_EQ(Entries(In(L"\\u3"), false), std::set<std::wstring>{name});
  EXPECT_EQ(ReadFile(In(L"\\u3\\") + name), "%PDF zbiorcza");
}

TEST_F(LabelDownloadExport, LowerCaseTakFetchesOneByOneAndStopsAtTheMissingLabel) {
  hook_.Then(DialogHook::Press(IDYES));
  hook_.Then(DialogHook::Press(IDNO));
  EXPECT_EQ(Call(8, 6), "");
  // The missing label ends the fetching without a box of its own: only the two questions appear,
  // and the labels saved before it stay.
  EXPECT_EQ(Seen(), (std::vector<std::string>{Question(kGrupowo), Question(kFolder)}));
  EXPECT_EQ(Entries(In(L"\\u8"), false),
            (std::set<std::wstring>{L"Zakład Usług Różnych - NR81.pdf", L"NR82nr wewn 82.pdf"}));
  EXPECT_EQ(ReadFile(In(L"\\u8\\NR82nr wewn 82.pdf")), "%PDF 82");
}

TEST_F(LabelDownloadExport, ADeletedFolderGivesATemporaryFolderWithoutAsking) {
  // Taken before the call, so that the folder the export makes can be told from those already
  // there.
  const std::set<std::wstring> before = Entries(TempFolder(), true);
  hook_.Then(DialogHook::Press(IDYES));
  hook_.Then(DialogHook::Press(IDNO));
  EXPECT_EQ(Call(4), "");
  EXPECT_EQ(Seen(), (std::vector<std::string>{Question(kGrupowo), Question(kFolder)})) << "no folder chooser";

  std::vector<std::wstring> made;
  for (const auto& d : Entries(TempFolder(), true))
    if (!before.count(d)) made.push_back(d);
  // Stops here before made[0] is read.
  ASSERT_EQ(made.size(), 1u) << "one folder of the call";
  EXPECT_EQ(made[0].size(), 36u) << "named by a GUID";
  // Inside the GUID folder the labels lie one level down, in "4", the same number as the user id
  // passed.
  const std::wstring folder = TempFolder() + made[0] + L"\\4";
  EXPECT_EQ(Entries(folder, false), (std::set<std::wstring>{L"Nowak - NR41.pdf", L"Wójcik - NR42.pdf"}));
  EXPECT_EQ(ReadFile(folder + L"\\Wójcik - NR42.pdf"), "%PDF 42");
  // The prefix outlives the test, so without this each run would leave another folder behind.
  RemoveTree(TempFolder() + made[0]);
}

TEST_F(LabelDownloadExport, PolishPostParcelNamedAfterItsDispatch) {
  hook_.Then(DialogHook::Press(IDNO));
  EXPECT_EQ(Call(5), "");
  // No group question comes here; the only dialog asks about opening the file, and No keeps a
  // viewer from starting.
  EXPECT_EQ(Seen(), std::vector<std::string>{Question(kPlik)});
  EXPECT_EQ(Entries(In(L"\\u5"), false), std::set<std::wstring>{L"etykieta_zbiorcza_881 - 2024-05-06.pdf"});
  EXPECT_EQ(ReadFile(In(L"\\u5\\etykieta_zbiorcza_881 - 2024-05-06.pdf")), "%PDF 51");
}

TEST_F(LabelDownloadExport, TheFolderChooserStartsAtWhatIsLeftOfADeletedFolder) {
  // OK at once takes the folder the chooser started at: the one above the deleted folder.
  hook_.Then(DialogHook::Press(IDOK));
  hook_.Then(DialogHook::Press(IDNO));
  EXPECT_EQ(Call(10), "");
  ASSERT_EQ(hook_.Seen().size(), 2u);
  EXPECT_EQ(hook_.Seen()[0].caption, L"Wybór folderu");
  EXPECT_EQ(Seen()[1], Question(kPlik));
  EXPECT_EQ(Entries(In(L"\\u10"), false), std::set<std::wstring>{L"Nowak - NR101.pdf"});
  EXPECT_EQ(ReadFile(In(L"\\u10\\Nowak - NR101.pdf")), "%PDF 101");
}

TEST_F(LabelDownloadExport, AFileThatCannotBeOpenedIsReported) {
  // PDF files of this prefix (one of this test alone) are given a type with no program: the shell
  // then refuses to open them.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L".pdf", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t type[] = L"Paczki.BezProgramu";
  // The null name sets the key's default value, which gives the type of .pdf files. sizeof counts
  // bytes with the terminating null, as REG_SZ data needs.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(type), sizeof type);
  RegCloseKey(key);
  // Yes asks for the file to be opened; the OK then closes the box that reports the refusal.
  hook_.Then(DialogHook::Press(IDYES));
  hook_.Then(DialogHook::Press(IDOK));
  EXPECT_EQ(Call(9), "");
  const std::string file = "C:\\paczki-etykiety\\u9\\Nowak - NR91.pdf";
  EXPECT_EQ(Seen(), (std::vector<std::string>{
                        Question(kPlik), "Informacja|Wystąpił błąd:\r\nNie można otworzyć pliku " + file}));
  EXPECT_EQ(ReadFile(Widen(file)), "%PDF 91") << "the label is saved all the same";
}

TEST_F(LabelDownloadExport, AnIdThatDoesNotConvertShowsOneInformationBox) {
  hook_.Then(DialogHook::Press(IDYES));
  hook_.Then(DialogHook::Press(IDOK));
  EXPECT_EQ(Call(6), "");
  // 3000000000 is above 2147483647, the largest signed 32-bit value, so the id is refused, not
  // wrapped to a negative number.
  EXPECT_EQ(
      Seen(),
      (std::vector<std::string>{
          Question(kGrupowo),
          "Informacja|Wystąpił błąd:\r\nWartość „3000000000” kolumny ID_PACZKI nie jest liczbą całkowitą."}));
  // The label handled before the bad id stays on disk.
  EXPECT_EQ(Entries(In(L"\\u6"), false), std::set<std::wstring>{L"Nowak - NR61.pdf"});
}

// The print server's folder of a queue, through Wine's drive Z:; nothing when the test runs
// without the server (with_cups.sh sets PACZKI_CUPS_OUT).
std::optional<std::filesystem::path> QueueFolder(const std::string& queue) {
  char out[1024];
  const DWORD n = GetEnvironmentVariableA("PACZKI_CUPS_OUT", out, sizeof out);
  // 0 means that the variable is not set or is empty; a value too long for the buffer returns the
  // size needed, which is not less than sizeof out.
  if (n == 0 || n >= sizeof out) return std::nullopt;
  // Wine's Z: stands for the Unix root, so "/tmp/out" with queue ZPL1 becomes "Z:\tmp\out\ZPL1"
  // once the slashes are turned.
  std::string path = "Z:" + std::string(out, n) + "/" + queue;
  for (char& c : path)
    if (c == '/') c = '\\';
  return paczki::testing_support::Utf8Path(path);
}

TEST_F(LabelDownloadExport, MixedLabelsSavePdfsAndPrintZplsThroughTheSpooler) {
  const auto queue = QueueFolder("ZPL1");
  ASSERT_TRUE(queue) << "run through with_cups.sh";
  // The folder may hold jobs of earlier runs, so this call's jobs are those from index before on.
  const std::size_t before = paczki::testing_support::PrintedJobs(*queue).size();
  hook_.Then(DialogHook::Press(IDYES));
  EXPECT_EQ(Call(7), "");
  EXPECT_EQ(Seen(), std::vector<std::string>{Question(kGrupowo)})
      << "no folder question once labels were printed";

  std::string every = "^XA^FDsiedemdziesiat dwa^FS";
  // Every byte value, null and line ends among them, shows that the label reaches the printer raw,
  // with no text conversion on the way.
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  every += "^XZ";
  // Printing goes on after the export has returned, so the jobs are waited for. Three labels give
  // two jobs: the PDF is not printed.
  const auto jobs = paczki::testing_support::WaitForPrintedJobs(*queue, before + 2);
  ASSERT_EQ(jobs.size(), before + 2);
  EXPECT_EQ(jobs[before].bytes, every) << "byte for byte";
  EXPECT_EQ(jobs[before + 1].bytes, "^XA^FD73^FS^XZ");
  EXPECT_EQ(jobs[before].title, "Trevik Dovo etykiety");
  // The printed ZPL labels are saved as files as well.
  EXPECT_EQ(Entries(In(L"\\u7"), false),
            (std::set<std::wstring>{L"Nowak - NR71.pdf", L"Kowalski - NR72.zpl", L"Wójcik - NR73.zpl"}));
  EXPECT_EQ(ReadFile(In(L"\\u7\\Nowak - NR71.pdf")), "%PDF 71");
}

}  // namespace
