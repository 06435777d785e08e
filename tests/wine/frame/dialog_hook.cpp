#include "tests/wine/frame/dialog_hook.h"

#include <gtest/gtest.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace paczki_test {
namespace {

DialogHook* g_current = nullptr;

// The program's windows live on a desktop of its own, made before main while its thread has no
// window yet. The foreground window is one per desktop: test programs that run side by side in
// one Wine prefix would otherwise take the activation from each other's host windows, and a host
// in the background rightly gets dialogs without an owner.
const bool g_ownDesktop = [] {
  wchar_t name[64];
  std::swprintf(name, 64, L"paczki-test-%lu", GetCurrentProcessId());
  HDESK desktop = CreateDesktopW(name, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  return desktop && SetThreadDesktop(desktop);
}();

bool IsDialog(HWND w) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  return std::wstring(cls) == L"#32770";
}

bool HasProgressBar(HWND dialog) {
  return FindWindowExW(dialog, nullptr, PROGRESS_CLASSW, nullptr) != nullptr;
}

struct TextsVisit {
  HWND self;
  std::vector<RECT> texts;
};

BOOL CALLBACK VisitText(HWND w, LPARAM p) {
  auto* v = reinterpret_cast<TextsVisit*>(p);
  HWND text = GetDlgItem(w, 0xFFFF);
  RECT r;
  if (w != v->self && IsDialog(w) && IsWindowVisible(w) && text && IsWindowVisible(text) &&
      GetWindowRect(text, &r))
    v->texts.push_back(r);
  return TRUE;
}

// The screen rectangles of the visible message texts (id 0xFFFF) of this thread's other dialogs.
std::vector<RECT> TextsBeside(HWND dialog) {
  TextsVisit visit{dialog, {}};
  EnumThreadWindows(GetCurrentThreadId(), &VisitText, reinterpret_cast<LPARAM>(&visit));
  return visit.texts;
}

std::string Describe(HWND w) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%p", static_cast<void*>(w));
  return w ? buffer : "none";
}

}  // namespace

SeenDialog Inspect(HWND dialog) {
  SeenDialog d;
  d.hwnd = dialog;
  d.caption = TextOf(dialog);
  d.owner = GetWindow(dialog, GW_OWNER);
  d.exStyle = static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE));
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

HostWindow::HostWindow()
    : hwnd_(!g_ownDesktop
                ? nullptr
                : CreateWindowExW(0, L"STATIC", L"Okno gospodarza", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 10,
                                  560, 420, nullptr, nullptr, nullptr, nullptr)) {
  if (!hwnd_) {
    std::fprintf(stderr, "HostWindow: no desktop of its own or CreateWindowExW failed (%lu)\n",
                 GetLastError());
    std::abort();
  }
  SetForegroundWindow(hwnd_);
  SetActiveWindow(hwnd_);
}

HostWindow::~HostWindow() {
  DestroyWindow(hwnd_);
}

bool CentredOn(HWND w, HWND owner) {
  RECT a, b;
  if (!GetWindowRect(w, &a) || !GetWindowRect(owner, &b)) return false;
  return std::abs((a.left + a.right) - (b.left + b.right)) <= 1 &&
         std::abs((a.top + a.bottom) - (b.top + b.bottom)) <= 1;
}

DialogHook::DialogHook(HWND owner) : owner_(owner) {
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
      self->appeared_.push_back(Inspect(w));
      self->Check(self->appeared_.back());
      self->pending_.push_back(w);
      // At activation a message box has its caption but not yet its text, buttons and icon: the
      // dialog is read and answered from a thread timer, which its modal loop dispatches once the
      // dialog is complete.
      SetTimer(nullptr, 0, 10, &OnTimer);
    }
  }
  return CallNextHookEx(self ? self->hook_ : nullptr, code, wParam, lParam);
}

// Both hold from the dialog's creation on: the owner is given when the window is made, and a
// window is placed before it is shown.
void DialogHook::Check(const SeenDialog& d) const {
  if (d.owner != owner_)
    ADD_FAILURE() << "the dialog \"" << Utf8(d.caption) << "\" is owned by " << Describe(d.owner)
                  << ", not by the host's window " << Describe(owner_);
  if (!HasProgressBar(d.hwnd)) return;
  RECT progress;
  GetWindowRect(d.hwnd, &progress);
  for (const RECT& text : TextsBeside(d.hwnd)) {
    RECT common;
    if (IntersectRect(&common, &progress, &text))
      ADD_FAILURE() << "the progress window (" << progress.left << "," << progress.top << ")-("
                    << progress.right << "," << progress.bottom << ") covers a message text at (" << text.left
                    << "," << text.top << ")-(" << text.right << "," << text.bottom << ")";
  }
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
