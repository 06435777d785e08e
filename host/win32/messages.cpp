// The host's question and information boxes and the plain system message box: system message
// boxes, task-modal like the host's own (the host's windows stay disabled until the answer), owned
// by the host's active window and centred on it.
#include <windows.h>

#include <string>

#include "host/Komunikaty.h"
#include "host/desktop.h"
#include "host/win32/ui.h"
#include "platform/shell.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::host {
namespace {

using platform::win32::Widen;
using UniqueHook = platform::win32::UniqueAny<HHOOK, &UnhookWindowsHookEx>;

// A message box places itself in its dialog initialisation, in the middle of its owner's monitor;
// once that is done this hook, on the calling thread while the box is up, moves it onto the owner.
LRESULT CALLBACK CentreOnOwner(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (call->message == WM_INITDIALOG && GetWindow(call->hwnd, GW_OWNER)) win32::Center(call->hwnd);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int Box(const std::string& text, const std::string& caption, UINT type) {
  const std::wstring t = Widen(text);
  const std::wstring c = Widen(caption);
  type |= MB_TASKMODAL | MB_SETFOREGROUND;
  const HWND owner = win32::HostOwner();
  // Without an owner MB_TASKMODAL disables the thread's windows; with one the box disables only its
  // owner, and the thread's other windows are disabled here as they would be without it.
  if (!owner) return MessageBoxW(nullptr, t.c_str(), c.c_str(), type);
  const win32::ThreadWindowsDisabled others(owner);
  const UniqueHook centring(
      SetWindowsHookExW(WH_CALLWNDPROCRET, &CentreOnOwner, nullptr, GetCurrentThreadId()));
  return MessageBoxW(owner, t.c_str(), c.c_str(), type);
}

}  // namespace

bool Komunikaty::Pytanie(const std::string& tekst) {
  return Box(tekst, "Pytanie", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Komunikaty::Informacja(const std::string& tekst) {
  Box(tekst, "Informacja", MB_OK | MB_ICONINFORMATION);
}

namespace desktop {

void SystemMessageBox(const std::string& text, const std::string& caption, Icon icon) {
  Box(text, caption, MB_OK | (icon == Icon::Error ? MB_ICONERROR : 0u));
}

bool ShellOpen(const std::string& path) {
  return platform::ShellOpen(path);
}

}  // namespace desktop
}  // namespace paczki::host
