#include "tests/wine/frame/dialog_hook.h"

#include <algorithm>
#include <cstdio>

namespace paczki_test {
namespace {

DialogHook* g_current = nullptr;

bool IsDialog(HWND w) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  return std::wstring(cls) == L"#32770";
}

}  // namespace

std::wstring TextOf(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  s.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, s.data(), n + 1)));
  return s;
}

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

SeenDialog Inspect(HWND dialog) {
  SeenDialog d;
  d.hwnd = dialog;
  d.caption = TextOf(dialog);
  if (HWND text = GetDlgItem(dialog, 0xFFFF)) d.text = TextOf(text);
  if (HWND icon = GetDlgItem(dialog, 1088))
    d.icon = reinterpret_cast<HICON>(SendMessageW(icon, STM_GETICON, 0, 0));
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(c, cls, 32);
    if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(c)) d.buttons.push_back(TextOf(c));
  }
  return d;
}

DialogHook::DialogHook() {
  g_current = this;
  hook_ = SetWindowsHookExW(WH_CBT, &Proc, nullptr, GetCurrentThreadId());
}

DialogHook::~DialogHook() {
  if (hook_) UnhookWindowsHookEx(hook_);
  g_current = nullptr;
}

LRESULT CALLBACK DialogHook::Proc(int code, WPARAM wParam, LPARAM lParam) {
  DialogHook* self = g_current;
  if (self && code == HCBT_ACTIVATE) {
    const auto w = reinterpret_cast<HWND>(wParam);
    // A window is activated again after a box over it closes; it is answered once.
    if (IsDialog(w) && std::find(self->handled_.begin(), self->handled_.end(), w) == self->handled_.end()) {
      self->handled_.push_back(w);
      self->pending_.push_back(w);
      // At activation a message box has its caption but not yet its text, buttons and icon: the
      // dialog is read and answered from a thread timer, which its modal loop dispatches once the
      // dialog is complete.
      SetTimer(nullptr, 0, 10, &OnTimer);
    }
  }
  return CallNextHookEx(self ? self->hook_ : nullptr, code, wParam, lParam);
}

void CALLBACK DialogHook::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  DialogHook* self = g_current;
  if (!self) return;
  while (!self->pending_.empty()) {
    const HWND w = self->pending_.front();
    self->pending_.pop_front();
    if (!IsWindow(w)) continue;
    self->seen_.push_back(Inspect(w));
    if (!self->actions_.empty()) {
      Action a = std::move(self->actions_.front());
      self->actions_.pop_front();
      a(w);
    }
  }
}

DialogHook::Action DialogHook::Press(int id) {
  return [id](HWND w) {
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
  };
}

DialogHook::Action DialogHook::PostClose() {
  return [](HWND w) { PostMessageW(w, WM_CLOSE, 0, 0); };
}

Watchdog::Watchdog(DWORD milliseconds) : milliseconds_(milliseconds) {
  done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
}

Watchdog::~Watchdog() {
  SetEvent(done_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(done_);
}

DWORD WINAPI Watchdog::Run(void* self) {
  auto* me = static_cast<Watchdog*>(self);
  if (WaitForSingleObject(me->done_, me->milliseconds_) == WAIT_TIMEOUT) {
    std::fprintf(stderr, "Czas minął: okno nie zostało zamknięte (test zawieszony na oknie dialogowym)\n");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  return 0;
}

}  // namespace paczki_test
