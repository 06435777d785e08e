// The host's printer chooser: a small dialog listing the installed printers in the spooler's order,
// with the default printer selected.
#include <windows.h>
// winspool.h needs the types of windows.h.
#include <winspool.h>

#include <optional>
#include <string>
#include <vector>

#include "host/PrinterList.h"
#include "host/Utils.h"
#include "host/win32/ui.h"
#include "platform/win32/wide.h"

namespace paczki::host {
namespace {

constexpr WORD kListId = 1002;

struct Chooser {
  std::vector<std::wstring> printers;
  std::wstring preferred;
  std::optional<std::size_t> chosen;
};

std::wstring DefaultPrinter() {
  DWORD size = 0;
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return {};
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return {};
  name.resize(wcslen(name.c_str()));
  return name;
}

void Choose(HWND dialog, Chooser& c) {
  const LRESULT sel = SendDlgItemMessageW(dialog, kListId, LB_GETCURSEL, 0, 0);
  if (sel == LB_ERR) return;
  // The item data is the index into our own list: the name returned is the spooler's, unchanged.
  const LRESULT index = SendDlgItemMessageW(dialog, kListId, LB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
  if (index < 0 || static_cast<std::size_t>(index) >= c.printers.size()) return;
  c.chosen = static_cast<std::size_t>(index);
  EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ChooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* c = reinterpret_cast<Chooser*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      c = reinterpret_cast<Chooser*>(lParam);
      HWND list = GetDlgItem(dialog, kListId);
      WPARAM select = 0;
      for (std::size_t i = 0; i < c->printers.size(); ++i) {
        const LRESULT at =
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c->printers[i].c_str()));
        if (at < 0) continue;
        SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
        if (c->printers[i] == c->preferred) select = static_cast<WPARAM>(at);
      }
      if (c->printers.empty()) {
        SetDlgItemTextW(dialog, win32::kTextId, L"Nie znaleziono zainstalowanych drukarek.");
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
      } else {
        SendMessageW(list, LB_SETCURSEL, select, 0);
      }
      win32::Center(dialog);
      SetForegroundWindow(dialog);
      return TRUE;
    }
    case WM_COMMAND:
      if (!c) break;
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
  c.preferred = DefaultPrinter();

  win32::DialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, WS_EX_DLGMODALFRAME, 220, 150,
                          L"Wybór drukarki");
  using T = win32::DialogTemplate;
  t.Add(SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 7, 7, 206, 10, win32::kTextId, T::kStatic, L"Wybierz drukarkę:");
  t.Add(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_VISIBLE, 7, 20, 206, 101,
        kListId, T::kListBox, L"");
  t.Add(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 109, 129, 50, 14, IDOK, T::kButton, L"OK");
  t.Add(BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 163, 129, 50, 14, IDCANCEL, T::kButton, L"Anuluj");

  {
    win32::ThreadWindowsDisabled modal;
    DialogBoxIndirectParamW(win32::ThisModule(), t.Get(), nullptr, &ChooserProc,
                            reinterpret_cast<LPARAM>(&c));
  }
  if (!c.chosen) return std::nullopt;
  return platform::win32::Narrow(c.printers[*c.chosen]);
}

}  // namespace paczki::host
