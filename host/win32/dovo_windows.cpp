// The host's message window and progress window: modeless dialogs made from in-memory templates.
// Both are top-level windows of the calling thread, owned by the host's window (so they have no
// taskbar entries of their own and are minimised with it); the progress window keeps clear of the
// message window beside it. The work of the call goes on while they are up, so each change paints
// them at once (PumpWindow). Every path that ends their use destroys the window, the destructors
// included.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <string>

#include "host/DovoDialogs.h"
#include "host/win32/ui.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::host::DovoDialogs {
namespace {

using platform::win32::Widen;

constexpr WORD kProgressId = 1003;
constexpr DWORD kMessageStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
constexpr DWORD kMessageExStyle = WS_EX_DLGMODALFRAME;

void SetDialogImpl(HWND dialog, LPARAM impl) {
  SetWindowLongPtrW(dialog, DWLP_USER, impl);
}

template <typename ImplT>
ImplT* DialogImpl(HWND dialog) {
  return reinterpret_cast<ImplT*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

}  // namespace

struct fmDovoModal::Impl {
  std::wstring message;
  std::wstring caption;
  // Forgotten when the window goes by itself (WM_NCDESTROY), destroyed on every other path.
  platform::win32::UniqueHwnd hwnd;
  // Modal: the user may close the window (OK, Escape, the close box). Modeless: it reports work in
  // progress, and only the caller closes it.
  bool modal = false;
  // The user asked a modal window to close; the modal loop destroys it.
  bool closing = false;

  ~Impl() { hwnd.reset(); }  // while the rest of Impl, which the dialog procedure reaches, still lives

  void Create() {
    if (hwnd) return;
    win32::DialogTemplate t(kMessageStyle, kMessageExStyle, 230, 60, L"");
    using T = win32::DialogTemplate;
    t.Add(SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL | WS_VISIBLE, 7, 7, 216, 24, win32::kTextId, T::kStatic,
          L"");
    t.Add(BS_DEFPUSHBUTTON | WS_TABSTOP, 173, 39, 50, 14, IDOK, T::kButton, L"OK");
    hwnd.reset(CreateDialogIndirectParamW(win32::ThisModule(), t.Get(), win32::HostOwner(), &Proc,
                                          reinterpret_cast<LPARAM>(this)));
  }

  void Apply() {
    if (!hwnd) return;
    SetWindowTextW(hwnd.get(), caption.empty() ? L"Komunikat" : caption.c_str());
    HWND text = GetDlgItem(hwnd.get(), win32::kTextId);
    HWND ok = GetDlgItem(hwnd.get(), IDOK);
    SetWindowTextW(text, message.c_str());
    EnableMenuItem(GetSystemMenu(hwnd.get(), FALSE), SC_CLOSE,
                   static_cast<UINT>(MF_BYCOMMAND | (modal ? MF_ENABLED : MF_GRAYED)));
    ShowWindow(ok, modal ? SW_SHOWNA : SW_HIDE);

    // The window grows with the text: margins and button in dialog units, the text measured.
    RECT du{7, 7, 50, 14};
    MapDialogRect(hwnd.get(), &du);
    const int margin = du.left;
    const int buttonW = du.right;
    const int buttonH = du.bottom;
    RECT textRect;
    GetWindowRect(text, &textRect);
    const int textW = textRect.right - textRect.left;
    const int maxH = GetSystemMetrics(SM_CYSCREEN) * 2 / 3;
    const int textH = std::clamp(win32::TextHeight(text, message), 1, maxH);
    MoveWindow(text, margin, margin, textW, textH, FALSE);
    int clientH = margin + textH + margin;
    const int clientW = margin + textW + margin;
    if (modal) {
      MoveWindow(ok, clientW - margin - buttonW, clientH, buttonW, buttonH, FALSE);
      clientH += buttonH + margin;
    }
    RECT frame{0, 0, clientW, clientH};
    AdjustWindowRectEx(&frame, kMessageStyle, FALSE, kMessageExStyle);
    SetWindowPos(hwnd.get(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    win32::Center(hwnd.get());
  }

  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        SetDialogImpl(dialog, lParam);
        win32::MarkOwnWindow(dialog);
        return FALSE;
      case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
          if (auto* self = DialogImpl<Impl>(dialog); self && self->modal) self->closing = true;
          return TRUE;
        }
        break;
      case WM_CLOSE:
        if (auto* self = DialogImpl<Impl>(dialog); self && self->modal) self->closing = true;
        return TRUE;
      case WM_NCDESTROY:
        if (auto* self = DialogImpl<Impl>(dialog)) self->hwnd.release();
        SetDialogImpl(dialog, 0);
        win32::UnmarkOwnWindow(dialog);
        break;
      default:
        break;
    }
    return FALSE;
  }
};

fmDovoModal::fmDovoModal() : impl_(std::make_unique<Impl>()) {}
fmDovoModal::~fmDovoModal() = default;

fmDovoModal& fmDovoModal::SetText(const std::string& message, const std::string& caption) {
  impl_->message = Widen(message);
  impl_->caption = Widen(caption);
  if (impl_->hwnd) {
    impl_->Apply();
    win32::PumpWindow(impl_->hwnd.get());
  }
  return *this;
}

void fmDovoModal::Show() {
  Impl& w = *impl_;
  const bool fresh = !w.hwnd;
  w.Create();
  if (!w.hwnd) return;
  w.modal = false;
  w.Apply();
  if (fresh || !IsWindowVisible(w.hwnd.get())) {
    ShowWindow(w.hwnd.get(), SW_SHOWNORMAL);
    SetForegroundWindow(w.hwnd.get());
  }
  win32::PumpWindow(w.hwnd.get());
}

void fmDovoModal::ShowDialog() {
  Impl& w = *impl_;
  w.Create();
  if (!w.hwnd) return;
  w.modal = true;
  w.closing = false;
  w.Apply();
  {
    win32::ThreadWindowsDisabled others(w.hwnd.get());
    ShowWindow(w.hwnd.get(), SW_SHOWNORMAL);
    SetForegroundWindow(w.hwnd.get());
    SetFocus(GetDlgItem(w.hwnd.get(), IDOK));
    MSG msg;
    while (w.hwnd && !w.closing) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got == 0) {
        // The host is quitting: leave the quit message for its own loop.
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (got < 0) break;
      if (!w.hwnd || !IsDialogMessageW(w.hwnd.get(), &msg)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
  }
  // Destroyed once the host's windows are enabled again, so that the activation goes back to the
  // owner: a window going while they are disabled would hand it to another program.
  w.hwnd.reset();
  w.modal = false;
}

void fmDovoModal::Close() {
  impl_->hwnd.reset();
}

void fmDovoModal::Dispose() {
  Close();
}

struct fmProgress::Impl {
  int total = 0;
  int position = 0;
  // Forgotten when the window goes by itself (WM_NCDESTROY), destroyed on every other path.
  platform::win32::UniqueHwnd hwnd;

  ~Impl() { hwnd.reset(); }  // while the rest of Impl, which the dialog procedure reaches, still lives

  void Create() {
    if (hwnd) return;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    win32::DialogTemplate t(WS_POPUP | WS_CAPTION | DS_MODALFRAME, WS_EX_DLGMODALFRAME, 200, 42, L"Postęp");
    using T = win32::DialogTemplate;
    t.Add(SS_LEFT | SS_NOPREFIX | WS_VISIBLE, 7, 7, 186, 10, win32::kTextId, T::kStatic, L"");
    t.Add(PBS_SMOOTH | WS_VISIBLE, 7, 21, 186, 12, kProgressId, PROGRESS_CLASSW, L"");
    hwnd.reset(CreateDialogIndirectParamW(win32::ThisModule(), t.Get(), win32::HostOwner(), &Proc,
                                          reinterpret_cast<LPARAM>(this)));
  }

  void Apply() {
    if (!hwnd) return;
    // A bar needs a range of at least one step; with nothing to do it stays empty.
    SendDlgItemMessageW(hwnd.get(), kProgressId, PBM_SETRANGE32, 0, std::max(total, 1));
    SendDlgItemMessageW(hwnd.get(), kProgressId, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    const std::wstring text = L"Wykonano " + std::to_wstring(position) + L" z " + std::to_wstring(total);
    SetDlgItemTextW(hwnd.get(), win32::kTextId, text.c_str());
    win32::PumpWindow(hwnd.get());
  }

  static INT_PTR CALLBACK Proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        SetDialogImpl(dialog, lParam);
        win32::MarkOwnWindow(dialog);
        return FALSE;
      case WM_CLOSE:
        return TRUE;  // the caller closes it when its loop ends
      case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) return TRUE;
        break;
      case WM_NCDESTROY:
        if (auto* self = DialogImpl<Impl>(dialog)) self->hwnd.release();
        SetDialogImpl(dialog, 0);
        win32::UnmarkOwnWindow(dialog);
        break;
      default:
        break;
    }
    return FALSE;
  }
};

fmProgress::fmProgress() : impl_(std::make_unique<Impl>()) {}
fmProgress::~fmProgress() = default;

void fmProgress::Reset(int n) {
  impl_->total = std::max(n, 0);
  impl_->position = 0;
  impl_->Apply();
}

void fmProgress::Show() {
  Impl& w = *impl_;
  const bool fresh = !w.hwnd;
  w.Create();
  if (!w.hwnd) return;
  if (fresh) {
    // Placed before it is shown: the message window of the call is up beside it.
    win32::PlaceClearOfOwnWindows(w.hwnd.get());
    ShowWindow(w.hwnd.get(), SW_SHOWNORMAL);
    SetForegroundWindow(w.hwnd.get());
  }
  w.Apply();
}

void fmProgress::Tick() {
  impl_->position = std::min(impl_->position + 1, impl_->total);
  impl_->Apply();
}

void fmProgress::Close() {
  impl_->hwnd.reset();
}

void fmProgress::Dispose() {
  Close();
}

}  // namespace paczki::host::DovoDialogs
