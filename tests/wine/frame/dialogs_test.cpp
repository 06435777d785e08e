// The product's own Win32 dialogs under Wine, answered from this thread by a CBT hook: what each
// shows, what the answer makes of it, that each is owned by the host's active window and centred
// on it, that the host is active again once a modal one is answered, and that every window is gone
// when its use ends.
#include <gtest/gtest.h>
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <vector>

#include "host/AppContext.h"
#include "host/DovoDialogs.h"
#include "host/Komunikaty.h"
#include "host/Utils.h"
#include "host/chooser_texts.h"
#include "host/desktop.h"
#include "platform/printers.h"
#include "tests/wine/frame/dialog_hook.h"

namespace {

using paczki::host::AppContext;
using paczki::host::Komunikaty;
using paczki::host::Utils;
using paczki::host::DovoDialogs::fmDovoModal;
using paczki::host::DovoDialogs::fmProgress;
using paczki_test::CentredOn;
using paczki_test::DialogHook;
using paczki_test::HostWindow;
using paczki_test::Watchdog;
namespace desktop = paczki::host::desktop;

HICON SystemIcon(LPCWSTR id) {
  return LoadIconW(nullptr, id);
}

HWND FindDialog(const wchar_t* caption) {
  return FindWindowW(L"#32770", caption);
}

std::wstring TextControl(HWND dialog) {
  return paczki_test::TextOf(GetDlgItem(dialog, 0xFFFF));
}

class Dialogs : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(hook_.PendingActions(), 0u) << "a dialog the test answered never came";
  }

  // The action, run on the dialog once it is complete, after noting whether the dialog is centred
  // on the host's window and whether that window is disabled meanwhile.
  DialogHook::Action Noting(DialogHook::Action answer) {
    return [this, answer](HWND w) {
      centred_.push_back(CentredOn(w, host_.get()));
      hostDisabled_.push_back(!IsWindowEnabled(host_.get()));
      answer(w);
    };
  }

  // After a modal dialog: the host's window is enabled and active again.
  void ExpectHostActive() {
    EXPECT_TRUE(IsWindowEnabled(host_.get()));
    EXPECT_EQ(GetActiveWindow(), host_.get()) << "activation went back to the host's window";
  }

  Watchdog watchdog_;
  HostWindow host_;
  DialogHook hook_{host_.get()};
  AppContext context_{std::string("Server=x"), 1};
  std::vector<bool> centred_;
  std::vector<bool> hostDisabled_;
};

TEST_F(Dialogs, QuestionShowsTheTextAndReturnsTheAnswer) {
  const std::string text = "Czy otworzyć zapisany protokół?\r\nZażółć gęślą jaźń";
  struct Row {
    int button;
    bool expected;
  };
  for (const Row row : {Row{IDYES, true}, Row{IDNO, false}}) {
    hook_.Then(Noting(DialogHook::Press(row.button)));
    EXPECT_EQ(Komunikaty(context_).Pytanie(text), row.expected);
    ExpectHostActive();
  }
  ASSERT_EQ(hook_.Seen().size(), 2u);
  for (const auto& d : hook_.Seen()) {
    EXPECT_EQ(d.caption, L"Pytanie");
    EXPECT_EQ(paczki_test::Utf8(d.text), text);
    EXPECT_EQ(d.buttons, (std::vector<std::wstring>{L"&Tak", L"&Nie"}));
    EXPECT_EQ(d.icon, SystemIcon(IDI_QUESTION));
  }
  EXPECT_EQ(centred_, (std::vector<bool>{true, true}));
  EXPECT_EQ(hostDisabled_, (std::vector<bool>{true, true}));
}

TEST_F(Dialogs, InformationShowsTheTextWithOneButton) {
  hook_.Then(Noting(DialogHook::Press(IDOK)));
  Komunikaty(context_).Informacja("Wystąpił błąd:\r\nBrak etykiety dla paczki 17.");
  ExpectHostActive();
  ASSERT_EQ(hook_.Seen().size(), 1u);
  const auto& d = hook_.Seen()[0];
  EXPECT_EQ(d.caption, L"Informacja");
  EXPECT_EQ(paczki_test::Utf8(d.text), "Wystąpił błąd:\r\nBrak etykiety dla paczki 17.");
  EXPECT_EQ(d.buttons.size(), 1u);
  EXPECT_EQ(d.icon, SystemIcon(IDI_INFORMATION));
  EXPECT_EQ(centred_, std::vector<bool>{true});
  EXPECT_EQ(hostDisabled_, std::vector<bool>{true});
}

TEST_F(Dialogs, SystemMessageBoxHasTheGivenCaptionAndIcon) {
  struct Row {
    desktop::Icon icon;
    HICON expected;
  };
  for (const Row row :
       {Row{desktop::Icon::Error, SystemIcon(IDI_ERROR)}, Row{desktop::Icon::None, nullptr}}) {
    hook_.Then(Noting(DialogHook::Press(IDOK)));
    desktop::SystemMessageBox("Błąd podczas pobierania listy drukarek:\r\nusługa niedostępna", "Błąd",
                              row.icon);
    ExpectHostActive();
  }
  ASSERT_EQ(hook_.Seen().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& d = hook_.Seen()[i];
    EXPECT_EQ(d.caption, L"Błąd");
    EXPECT_EQ(paczki_test::Utf8(d.text), "Błąd podczas pobierania listy drukarek:\r\nusługa niedostępna");
    EXPECT_EQ(d.buttons, std::vector<std::wstring>{L"OK"});
  }
  EXPECT_EQ(hook_.Seen()[0].icon, SystemIcon(IDI_ERROR));
  EXPECT_EQ(hook_.Seen()[1].icon, nullptr);
  EXPECT_EQ(centred_, (std::vector<bool>{true, true}));
}

TEST_F(Dialogs, MessageWindowShownModallyWaitsForTheUser) {
  // OK, Escape (IDCANCEL) and the close box each end the modal window.
  for (const DialogHook::Action& answer :
       {DialogHook::Press(IDOK), DialogHook::Press(IDCANCEL), DialogHook::PostClose()}) {
    hook_.Then(Noting(answer));
    fmDovoModal window;
    window.SetText("Brak etykiet do wydruku.\r\nSprawdź zaznaczone paczki.", "Etykiety").ShowDialog();
    EXPECT_EQ(FindDialog(L"Etykiety"), nullptr) << "closed by the user, destroyed before ShowDialog returned";
    ExpectHostActive();
  }
  ASSERT_EQ(hook_.Seen().size(), 3u);
  for (const auto& d : hook_.Seen()) {
    EXPECT_EQ(d.caption, L"Etykiety");
    EXPECT_EQ(paczki_test::Utf8(d.text), "Brak etykiet do wydruku.\r\nSprawdź zaznaczone paczki.");
    EXPECT_EQ(d.buttons, std::vector<std::wstring>{L"OK"});
    EXPECT_EQ(d.exStyle & WS_EX_APPWINDOW, 0u) << "no taskbar entry of its own";
  }
  EXPECT_EQ(centred_, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(hostDisabled_, (std::vector<bool>{true, true, true}));
}

TEST_F(Dialogs, MessageWindowShownModelesslyStaysUpWithNewTextUntilClosed) {
  fmDovoModal window;
  window.SetText("Pobieranie etykiety 1 z 2…", "Pobieranie etykiet").Show();
  const HWND w = FindDialog(L"Pobieranie etykiet");
  ASSERT_NE(w, nullptr) << "Show returned with the window up";
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(GetWindow(w, GW_OWNER), host_.get());
  EXPECT_EQ(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0) << "no taskbar entry of its own";
  EXPECT_TRUE(CentredOn(w, host_.get()));
  EXPECT_EQ(paczki_test::Utf8(TextControl(w)), "Pobieranie etykiety 1 z 2…");
  EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE)) << "painted before Show returned";
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, IDOK))) << "only the caller closes a modeless window";

  window.SetText("Pobieranie etykiety 2 z 2…", "Pobieranie etykiet").Show();
  EXPECT_EQ(FindDialog(L"Pobieranie etykiet"), w) << "the same window, not a second one";
  EXPECT_EQ(paczki_test::Utf8(TextControl(w)), "Pobieranie etykiety 2 z 2…");

  // The user's close request is ignored while the work goes on.
  PostMessageW(w, WM_CLOSE, 0, 0);
  window.Show();
  EXPECT_TRUE(IsWindow(w));

  // A modal show of the same window lets the user end it (the hook answered it already when it
  // first came up, so the press is posted here).
  window.SetText("Wydrukowano 2 etykiety.", "Pobieranie etykiet");
  PostMessageW(w, WM_COMMAND, IDOK, 0);
  window.ShowDialog();
  EXPECT_FALSE(IsWindow(w));
  ExpectHostActive();
  window.Close();
  window.Dispose();
}

TEST_F(Dialogs, MessageWindowIsDestroyedByCloseAndByItsDestructor) {
  HWND closed = nullptr;
  {
    fmDovoModal window;
    window.SetText("Komunikat", "").Show();
    closed = FindDialog(L"Komunikat");
    ASSERT_NE(closed, nullptr) << "an empty caption gets a plain title";
    window.Close();
    EXPECT_FALSE(IsWindow(closed));
    window.Close();
    window.Dispose();
  }
  HWND left = nullptr;
  {
    fmDovoModal window;
    window.SetText("Zostawione", "Porzucone okno").Show();
    left = FindDialog(L"Porzucone okno");
    ASSERT_NE(left, nullptr);
  }
  EXPECT_FALSE(IsWindow(left));
}

TEST_F(Dialogs, ProgressWindowFollowsResetAndTicks) {
  HWND w = nullptr;
  {
    fmProgress progress;
    progress.Reset(3);
    progress.Show();
    w = FindDialog(L"Postęp");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindow(w, GW_OWNER), host_.get());
    EXPECT_EQ(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0) << "no taskbar entry of its own";
    EXPECT_TRUE(CentredOn(w, host_.get())) << "with no message window beside it";
    HWND bar = FindWindowExW(w, nullptr, PROGRESS_CLASSW, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 3);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(paczki_test::Utf8(TextControl(w)), "Wykonano 0 z 3");
    progress.Tick();
    progress.Tick();
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 2);
    EXPECT_EQ(paczki_test::Utf8(TextControl(w)), "Wykonano 2 z 3");
    for (int i = 0; i < 5; ++i) progress.Tick();
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 3) << "more ticks than steps stop at the end";
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    progress.Reset(10);
    EXPECT_EQ(SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 10);
    EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);

    // As the callers use it: closed after the loop, closed again and disposed when they leave.
    progress.Close();
    EXPECT_FALSE(IsWindow(w));
    progress.Close();
    progress.Dispose();
  }
  {
    fmProgress progress;
    progress.Reset(1);
    progress.Show();
    w = FindDialog(L"Postęp");
    ASSERT_NE(w, nullptr);
  }
  EXPECT_FALSE(IsWindow(w)) << "destroyed by the destructor";
}

// The print export's pair: its message window stays up while the progress window counts the
// files. The hook fails the test if the progress window covers the message; here also where it
// goes when the host's window leaves no room below the message.
TEST_F(Dialogs, ProgressWindowLeavesTheMessageWindowReadable) {
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  struct Row {
    const char* why;
    int hostTop;  // from the top of the work area
    const char* message;
    bool below;
  };
  const int hostH = 420;
  for (const Row row : {
           Row{"a host high on the screen: below the message", 10, "Drukowanie etykiet...", true},
           Row{"a long message", 10,
               "Drukowanie etykiet...\r\nPlik 1 z 12: etykieta_zbiorcza-20240506 [0].pdf\r\nZażółć gęślą "
               "jaźń",
               true},
           Row{"a host partly below the screen, the message at its bottom edge: above the message",
               static_cast<int>(work.bottom - work.top) - 150, "Drukowanie etykiet...", false},
       }) {
    SCOPED_TRACE(row.why);
    SetWindowPos(host_.get(), nullptr, 20, work.top + row.hostTop, 560, hostH, SWP_NOZORDER);
    fmDovoModal window;
    window.SetText(row.message, "").Show();
    fmProgress progress;
    progress.Reset(1);
    progress.Show();
    const HWND message = FindDialog(L"Komunikat");
    const HWND bar = FindDialog(L"Postęp");
    ASSERT_NE(message, nullptr);
    ASSERT_NE(bar, nullptr);
    RECT m, p;
    GetWindowRect(message, &m);
    GetWindowRect(bar, &p);
    if (row.below) {
      EXPECT_TRUE(CentredOn(message, host_.get()));
      EXPECT_GE(p.top, m.bottom);
    } else {
      EXPECT_LE(p.bottom, m.top);
    }
    EXPECT_GE(p.top, work.top);
    EXPECT_LE(p.bottom, work.bottom);
    EXPECT_EQ((p.left + p.right) / 2, (m.left + m.right) / 2) << "under the message, not beside it";
  }
  EXPECT_EQ(hook_.Appeared().size(), 6u) << "the hook checked each window";
}

// PACZKI_EXPECTED_PRINTERS: the queues a private spooler serves this run (with_cups.sh), in the
// spooler's order, comma-separated; unset, the test takes whatever is installed.
std::optional<std::vector<std::string>> ExpectedPrinters() {
  char buffer[1024];
  const DWORD n = GetEnvironmentVariableA("PACZKI_EXPECTED_PRINTERS", buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) return std::nullopt;
  std::vector<std::string> names;
  std::string current;
  for (const char c : std::string(buffer, n)) {
    if (c == ',') {
      names.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  names.push_back(current);
  return names;
}

// The items of the chooser's list, in order.
std::vector<std::string> ListItems(HWND list) {
  std::vector<std::string> items;
  const auto n = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    wchar_t item[512] = {};
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    items.push_back(paczki_test::Utf8(item));
  }
  return items;
}

TEST_F(Dialogs, PrinterChooserListsTheInstalledPrintersAndPreselectsNone) {
  const std::vector<std::string> installed = paczki::platform::InstalledPrinters();
  if (const auto expected = ExpectedPrinters()) {
    EXPECT_EQ(installed, *expected);
  }
  std::vector<std::string> listed;
  LRESULT preselected = 0;
  BOOL okEnabled = TRUE;
  hook_.Then(Noting([&](HWND w) {
    HWND list = FindWindowExW(w, nullptr, L"ListBox", nullptr);
    listed = ListItems(list);
    preselected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    okEnabled = IsWindowEnabled(GetDlgItem(w, IDOK));
    // OK with nothing chosen (Enter, say) chooses nothing and leaves the chooser up.
    DialogHook::Press(IDOK)(w);
    DialogHook::Press(IDCANCEL)(w);
  }));
  EXPECT_EQ(Utils().WybierzDrukarke(), std::nullopt) << "cancelled";
  ExpectHostActive();
  ASSERT_EQ(hook_.Seen().size(), 1u);
  EXPECT_EQ(hook_.Seen()[0].caption, L"Wybór drukarki");
  EXPECT_EQ(listed, installed) << "every installed printer, in the spooler's order";
  EXPECT_EQ(preselected, LB_ERR) << "no printer chosen for the user";
  EXPECT_FALSE(okEnabled) << "OK only once a printer is chosen";
  EXPECT_EQ(centred_, std::vector<bool>{true});
  EXPECT_EQ(hostDisabled_, std::vector<bool>{true});
  if (installed.empty()) {
    EXPECT_EQ(paczki_test::Utf8(hook_.Seen()[0].text), "Nie znaleziono zainstalowanych drukarek.");
    return;
  }
  EXPECT_EQ(paczki_test::Utf8(hook_.Seen()[0].text), paczki::host::kTekstWyboruDrukarkiTermicznej);

  // The last printer chosen, as a click chooses it: the name comes back exactly as the spooler
  // gave it.
  hook_.Then([&](HWND w) {
    HWND list = FindWindowExW(w, nullptr, L"ListBox", nullptr);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(installed.size() - 1), 0);
    SendMessageW(w, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
    okEnabled = IsWindowEnabled(GetDlgItem(w, IDOK));
    DialogHook::Press(IDOK)(w);
  });
  EXPECT_EQ(Utils().WybierzDrukarke(), installed.back());
  EXPECT_TRUE(okEnabled);
  ExpectHostActive();
}

struct ShownText {
  std::wstring text;
  bool found = false;
};

BOOL CALLBACK VisitControl(HWND c, LPARAM p) {
  auto* v = reinterpret_cast<ShownText*>(p);
  v->found = v->found || paczki_test::TextOf(c) == v->text;
  return TRUE;
}

// Whether the dialog shows `text` in one of its controls.
bool Shows(HWND dialog, const std::string& text) {
  ShownText visit;
  visit.text.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0)));
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, visit.text.data(), static_cast<int>(visit.text.size()));
  visit.text.pop_back();
  EnumChildWindows(dialog, &VisitControl, reinterpret_cast<LPARAM>(&visit));
  return visit.found;
}

TEST_F(Dialogs, FolderChooserReturnsTheChosenFolderOrNothing) {
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring expected(windows, n);
  bool explained = false;
  hook_.Then(Noting([&](HWND w) {
    explained = Shows(w, paczki::host::kTekstWyboruFolderuEtykiet);
    PostMessageW(w, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(expected.c_str()));
    DialogHook::Press(IDOK)(w);
  }));
  EXPECT_EQ(Komunikaty(context_).WybierzFolder(), paczki_test::Utf8(expected));
  ExpectHostActive();
  hook_.Then(DialogHook::Press(IDCANCEL));
  EXPECT_EQ(Komunikaty(context_).WybierzFolder(), std::nullopt);
  ExpectHostActive();
  ASSERT_EQ(hook_.Seen().size(), 2u);
  EXPECT_EQ(hook_.Seen()[0].caption, L"Wybór folderu");
  EXPECT_TRUE(explained) << "says which folder it asks for";
  EXPECT_EQ(centred_, std::vector<bool>{true});
  EXPECT_EQ(hostDisabled_, std::vector<bool>{true});
}

TEST_F(Dialogs, FolderChooserStartsAtTheStoredFolderOrWhatIsLeftOfIt) {
  wchar_t buffer[MAX_PATH];
  const std::string windows = paczki_test::Utf8(std::wstring(buffer, GetWindowsDirectoryW(buffer, MAX_PATH)));
  struct Row {
    const char* why;
    std::string stored;
    std::string expected;  // what OK at once returns
  };
  for (const Row& row : {
           Row{"a folder that exists", windows + "\\system32", windows + "\\system32"},
           Row{"a trailing backslash", windows + "\\system32\\", windows + "\\system32"},
           Row{"a deleted folder: the nearest folder above it that is left", windows + "\\usunięty\\głębiej",
               windows},
       }) {
    SCOPED_TRACE(row.why);
    hook_.Then(DialogHook::Press(IDOK));
    EXPECT_EQ(Komunikaty(context_).WybierzFolder(row.stored), row.expected);
  }
}

// A host that calls the library with no window of its own (or none active on the calling
// thread): each dialog still comes, with no owner.
class DialogsWithoutAHostWindow : public ::testing::Test {
 protected:
  Watchdog watchdog_;
  DialogHook hook_{nullptr};
  AppContext context_{std::string("Server=x"), 1};
};

TEST_F(DialogsWithoutAHostWindow, EachDialogComesWithNoOwner) {
  ASSERT_EQ(GetActiveWindow(), nullptr);
  hook_.Then(DialogHook::Press(IDYES));
  EXPECT_TRUE(Komunikaty(context_).Pytanie("Czy otworzyć plik etykiety?"));
  hook_.Then(DialogHook::Press(IDOK));
  desktop::SystemMessageBox("Błąd pobrania danych z bazy:\r\nbrak połączenia", "Błąd", desktop::Icon::Error);
  hook_.Then(DialogHook::Press(IDOK));
  fmDovoModal().SetText("Nie znaleziono etykiet do wydrukowania", "Nie wykonano wydruku").ShowDialog();
  hook_.Then(DialogHook::Press(IDCANCEL));
  EXPECT_EQ(Utils().WybierzDrukarke(), std::nullopt);
  hook_.Then(DialogHook::Press(IDCANCEL));
  EXPECT_EQ(Komunikaty(context_).WybierzFolder(), std::nullopt);
  EXPECT_EQ(hook_.Seen().size(), 5u);
  EXPECT_EQ(hook_.PendingActions(), 0u);

  // The print export's pair, the message window active when the progress window comes: neither
  // is owned by the other.
  fmDovoModal window;
  window.SetText("Drukowanie etykiet...", "").Show();
  fmProgress progress;
  progress.Reset(1);
  progress.Show();
  EXPECT_EQ(hook_.Appeared().size(), 7u);
}

}  // namespace
