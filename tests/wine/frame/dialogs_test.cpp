// The product's own Win32 dialogs under Wine, answered from this thread by a CBT hook: what each
// shows, what the answer makes of it, and that every window is gone when its use ends.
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
#include "host/desktop.h"
#include "platform/printers.h"
#include "tests/wine/frame/dialog_hook.h"

namespace {

using paczki::host::AppContext;
using paczki::host::Komunikaty;
using paczki::host::Utils;
using paczki::host::DovoDialogs::fmDovoModal;
using paczki::host::DovoDialogs::fmProgress;
using paczki_test::DialogHook;
using paczki_test::Watchdog;
namespace desktop = paczki::host::desktop;

HICON SystemIcon(LPCWSTR id) {
  return LoadIconW(nullptr, id);
}

// A visible top-level window of this thread standing in for the host's main window.
class HostWindow {
 public:
  HostWindow()
      : hwnd_(CreateWindowExW(0, L"STATIC", L"Okno gospodarza", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                              nullptr, nullptr, nullptr, nullptr)) {}
  ~HostWindow() { DestroyWindow(hwnd_); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

HWND FindDialog(const wchar_t* caption) {
  return FindWindowW(L"#32770", caption);
}

std::wstring TextControl(HWND dialog) {
  return paczki_test::TextOf(GetDlgItem(dialog, 0xFFFF));
}

class Dialogs : public ::testing::Test {
 protected:
  Watchdog watchdog_;
  DialogHook hook_;
  AppContext context_{std::string("Server=x"), 1};
};

TEST_F(Dialogs, QuestionShowsTheTextAndReturnsTheAnswer) {
  const std::string text = "Czy otworzyć zapisany protokół?\r\nZażółć gęślą jaźń";
  struct Row {
    int button;
    bool expected;
  };
  for (const Row row : {Row{IDYES, true}, Row{IDNO, false}}) {
    hook_.Then(DialogHook::Press(row.button));
    EXPECT_EQ(Komunikaty(context_).Pytanie(text), row.expected);
  }
  ASSERT_EQ(hook_.Seen().size(), 2u);
  for (const auto& d : hook_.Seen()) {
    EXPECT_EQ(d.caption, L"Pytanie");
    EXPECT_EQ(paczki_test::Utf8(d.text), text);
    EXPECT_EQ(d.buttons, (std::vector<std::wstring>{L"&Tak", L"&Nie"}));
    EXPECT_EQ(d.icon, SystemIcon(IDI_QUESTION));
  }
}

TEST_F(Dialogs, InformationShowsTheTextWithOneButton) {
  HostWindow host;
  bool hostDisabled = false;
  hook_.Then([&](HWND w) {
    hostDisabled = !IsWindowEnabled(host.get());
    DialogHook::Press(IDOK)(w);
  });
  Komunikaty(context_).Informacja("Wystąpił błąd:\r\nBrak etykiety dla paczki 17.");
  ASSERT_EQ(hook_.Seen().size(), 1u);
  const auto& d = hook_.Seen()[0];
  EXPECT_EQ(d.caption, L"Informacja");
  EXPECT_EQ(paczki_test::Utf8(d.text), "Wystąpił błąd:\r\nBrak etykiety dla paczki 17.");
  EXPECT_EQ(d.buttons.size(), 1u);
  EXPECT_EQ(d.icon, SystemIcon(IDI_INFORMATION));
  EXPECT_TRUE(hostDisabled) << "the box is task-modal";
  EXPECT_TRUE(IsWindowEnabled(host.get()));
}

TEST_F(Dialogs, SystemMessageBoxHasTheGivenCaptionAndIcon) {
  struct Row {
    desktop::Icon icon;
    HICON expected;
  };
  for (const Row row :
       {Row{desktop::Icon::Error, SystemIcon(IDI_ERROR)}, Row{desktop::Icon::None, nullptr}}) {
    hook_.Then(DialogHook::Press(IDOK));
    desktop::SystemMessageBox("Błąd podczas pobierania listy drukarek:\r\nusługa niedostępna", "Błąd",
                              row.icon);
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
}

TEST_F(Dialogs, MessageWindowShownModallyWaitsForTheUser) {
  // OK, Escape (IDCANCEL) and the close box each end the modal window.
  for (const DialogHook::Action& answer :
       {DialogHook::Press(IDOK), DialogHook::Press(IDCANCEL), DialogHook::PostClose()}) {
    HostWindow host;
    bool hostDisabled = false;
    hook_.Then([&](HWND w) {
      hostDisabled = !IsWindowEnabled(host.get());
      answer(w);
    });
    fmDovoModal window;
    window.SetText("Brak etykiet do wydruku.\r\nSprawdź zaznaczone paczki.", "Etykiety").ShowDialog();
    EXPECT_EQ(FindDialog(L"Etykiety"), nullptr) << "closed by the user, destroyed before ShowDialog returned";
    EXPECT_TRUE(hostDisabled);
    EXPECT_TRUE(IsWindowEnabled(host.get()));
  }
  ASSERT_EQ(hook_.Seen().size(), 3u);
  for (const auto& d : hook_.Seen()) {
    EXPECT_EQ(d.caption, L"Etykiety");
    EXPECT_EQ(paczki_test::Utf8(d.text), "Brak etykiet do wydruku.\r\nSprawdź zaznaczone paczki.");
    EXPECT_EQ(d.buttons, std::vector<std::wstring>{L"OK"});
  }
}

TEST_F(Dialogs, MessageWindowShownModelesslyStaysUpWithNewTextUntilClosed) {
  fmDovoModal window;
  window.SetText("Pobieranie etykiety 1 z 2…", "Pobieranie etykiet").Show();
  const HWND w = FindDialog(L"Pobieranie etykiet");
  ASSERT_NE(w, nullptr) << "Show returned with the window up";
  EXPECT_TRUE(IsWindowVisible(w));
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

TEST_F(Dialogs, PrinterChooserListsTheInstalledPrinters) {
  const std::vector<std::string> installed = paczki::platform::InstalledPrinters();
  if (const auto expected = ExpectedPrinters()) {
    EXPECT_EQ(installed, *expected);
  }
  std::vector<std::string> listed;
  HostWindow host;
  bool hostDisabled = false;
  const auto readList = [&](HWND w) {
    hostDisabled = !IsWindowEnabled(host.get());
    HWND list = FindWindowExW(w, nullptr, L"ListBox", nullptr);
    const auto n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      wchar_t item[512] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
      listed.push_back(paczki_test::Utf8(item));
    }
    return list;
  };
  hook_.Then([&](HWND w) {
    readList(w);
    DialogHook::Press(IDCANCEL)(w);
  });
  EXPECT_EQ(Utils().WybierzDrukarke(), std::nullopt) << "cancelled";
  ASSERT_EQ(hook_.Seen().size(), 1u);
  EXPECT_EQ(hook_.Seen()[0].caption, L"Wybór drukarki");
  EXPECT_EQ(listed, installed) << "every installed printer, in the spooler's order";
  EXPECT_TRUE(hostDisabled);
  EXPECT_TRUE(IsWindowEnabled(host.get()));
  if (installed.empty()) {
    EXPECT_EQ(paczki_test::Utf8(hook_.Seen()[0].text), "Nie znaleziono zainstalowanych drukarek.");
    return;
  }
  // The last printer chosen: the name comes back exactly as the spooler gave it.
  listed.clear();
  hook_.Then([&](HWND w) {
    HWND list = readList(w);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(installed.size() - 1), 0);
    DialogHook::Press(IDOK)(w);
  });
  EXPECT_EQ(Utils().WybierzDrukarke(), installed.back());
}

TEST_F(Dialogs, FolderChooserReturnsTheChosenFolderOrNothing) {
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring expected(windows, n);
  hook_.Then([&](HWND w) {
    PostMessageW(w, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(expected.c_str()));
    DialogHook::Press(IDOK)(w);
  });
  EXPECT_EQ(Komunikaty(context_).WybierzFolder(), paczki_test::Utf8(expected));
  hook_.Then(DialogHook::Press(IDCANCEL));
  EXPECT_EQ(Komunikaty(context_).WybierzFolder(), std::nullopt);
  ASSERT_EQ(hook_.Seen().size(), 2u);
  EXPECT_EQ(hook_.Seen()[0].caption, L"Wybór folderu");
}

}  // namespace
