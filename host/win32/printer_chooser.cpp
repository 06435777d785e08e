// The host's printer chooser: a small dialog, owned by the host's window, listing the installed
// printers in the spooler's order for the user's thermal label printer. Nothing is selected at
// first: a default printer is often an office printer, which would print the labels' commands as
// text, and the choice is stored for good. OK is enabled once a printer is selected.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "host/PrinterList.h"
#include "host/Utils.h"
#include "host/chooser_texts.h"
#include "host/win32/ui.h"
#include "platform/win32/wide.h"

namespace paczki::host {
namespace {

constexpr WORD kListId = 1002;

struct Chooser {
  std::vector<std::wstring> printers;
  std::optional<std::size_t> chosen;
};

// The index into our own list of the selected item; nothing while none is selected.
std::optional<std::size_t> Selected(HWND dialog, const Chooser& c) {
  const LRESULT sel = SendDlgItemMessageW(dialog, kListId, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return std::nullopt;
  // The item data is the index into our own list: the name returned is the spooler's, unchanged.
  const LRESULT index = SendDlgItemMessageW(dialog, kListId, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  if (index < 0 || static_cast<std::size_t>(index) >= c.printers.size()) return std::nullopt;
  return static_cast<std::size_t>(index);
}

void Choose(HWND dialog, Chooser& c) {
  // An IDOK may come while nothing is selected (a command sent to the dialog, not a click on the
  // disabled button): it chooses nothing.
  const std::optional<std::size_t> index = Selected(dialog, c);
  if (!index) return;
  c.chosen = index;
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<Chooser*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      c = reinterpret_cast<Chooser*>(lParam);
      HWND list = GetDlgItem(dialog, kListId);
      for (std::size_t i = 0; i < c->printers.size(); ++i) {
        const LRESULT at =
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->printers[i].c_str()));
        if (at < 0) continue;
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
      }
      if (c->printers.empty())
        SetDlgItemTextW(dialog, win32::kTextId, L"Nie znaleziono zainstalowanych drukarek.");
      EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      win32::Center(dialog);
      SetForegroundWindow(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (!c) break;
      if (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_SELCHANGE) {
        EnableWindow(GetDlgItem(dialog, IDOK), Selected(dialog, *c) ? TRUE : FALSE);
        return TRUE;
      }
      if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == kListId && HIWORD(wParam) == LBN_DBLCLK)) {
        Choose(dialog, *c);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

std::optional<std::string> Utils::WybierzDrukarke() const {
  Chooser c;
  const std::optional<std::vector<std::string>> installed = ZainstalowaneDrukarkiLubKomunikat();
  if (!installed) return std::nullopt;
  for (const std::string& name : *installed) c.printers.push_back(platform::win32::Widen(name));

  win32::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME, 220, 168,
                          L"Wybór drukarki");
  using T = win32::DialogTemplate;
  t.Add(SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 7, 7, 206, 34, win32::kTextId, T::kStatic,
        platform::win32::Widen(kTekstWyboruDrukarkiTermicznej));
  t.Add(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 7, 45, 206, 94,
        kListId, T::kListBox, L"");
  t.Add(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 109, 147, 50, 14, IDOK, T::kButton, L"OK");
  t.Add(BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 163, 147, 50, 14, IDCANCEL, T::kButton, L"Anuluj");

  // The dialog box disables its owner and gives the activation back to it at the end.
  const HWND owner = win32::HostOwner();
  {
    const win32::ThreadWindowsDisabled others(owner);
    DialogBoxIndirectParamW(win32::ThisModule(), t.Get(), owner, &ChooserProc, reinterpret_cast<LPARAM>(&c));
  }
  if (!c.chosen) return std::nullopt;
  return platform::win32::Narrow(c.printers[*c.chosen]);
}

}  // namespace paczki::host
