#pragma once
// What the Win32 dialogs of the product DLL share: dialog templates built in memory (no resources
// and no window classes of our own, so nothing is registered and nothing outlives a call), the
// task-modal disabling of the thread's windows, and message pumping for windows that stay up while
// the call goes on working.
#include <windows.h>

#include <string>
#include <vector>

namespace paczki::host::win32 {

// The instance of the module this code is linked into (the DLL, not the host's program).
HINSTANCE ThisModule();

// Id of the main text of every dialog here; the system message box uses the same id, so one
// reader serves both.
constexpr WORD kTextId = 0xFFFF;

// A DLGTEMPLATE with its items, in dialog units, with the shell's dialog font.
class DialogTemplate {
 public:
  DialogTemplate(DWORD style, DWORD exStyle, short cx, short cy, const std::wstring& title);

  // `windowClass` is a class name ("msctls_progress32") or one of the predefined atoms below.
  void Add(DWORD style, short x, short y, short cx, short cy, WORD id, const std::wstring& windowClass,
           const std::wstring& text);
  void Add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
           const std::wstring& text);

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

  static constexpr WORD kButton = 0x0080;
  static constexpr WORD kStatic = 0x0082;
  static constexpr WORD kListBox = 0x0083;

 private:
  void Header(DWORD style, DWORD exStyle, short x, short y, short cx, short cy);
  void Dword(DWORD v);
  void Text(const std::wstring& s);
  void Align();
  void AddItemTail(const std::wstring& text);

  // Kept as WORDs: the template is a sequence of WORDs whose items start on DWORD boundaries.
  std::vector<WORD> words_;
  std::size_t countIndex_ = 0;
};

// Disables the visible, enabled top-level windows of the calling thread (the host's windows) for
// as long as it lives, as a task-modal message box does, and enables them again after.
class ThreadWindowsDisabled {
 public:
  explicit ThreadWindowsDisabled(HWND except = nullptr);
  ~ThreadWindowsDisabled();
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK Visit(HWND w, LPARAM self);
  HWND except_;
  std::vector<HWND> disabled_;
};

// Paints `hwnd` and its children now and handles the messages waiting for them. The call runs on
// the host's thread and does not return to the host's message loop while it works, so a window
// left up between two steps paints only when it is pumped here. Only messages for this window are
// taken: the host's own input stays queued for the host.
void PumpWindow(HWND hwnd);

// Moves `hwnd` to the middle of the work area of its monitor.
void Center(HWND hwnd);

// The height in pixels that `text` needs in control `control` at the control's width, with the
// control's font, word-wrapped.
int TextHeight(HWND control, const std::wstring& text);

std::wstring WindowText(HWND hwnd);

}  // namespace paczki::host::win32
