#pragma once
// What the Win32 dialogs of the product DLL share: the owner every dialog and window gets, dialog
// templates built in memory (no resources and no window classes of our own, so nothing is
// registered and nothing outlives a call), the task-modal disabling of the thread's windows,
// placement on the owner, and message pumping for windows that stay up while the call goes on
// working.
#include <windows.h>

#include <string>
#include <vector>

namespace paczki::host::win32 {

// The instance of the module this code is linked into (the DLL, not the host's program).
HINSTANCE ThisModule();

// The owner of every dialog and window the library shows: the calling thread's active window (the
// host's window that started the call), so that the dialog stays above the host, is centred on it
// and is minimised and restored with it. When one of the library's own windows is active (the
// message window of a call at work) it is the window that owns that one. Nothing when the thread
// has no active window: a host without windows gets unowned dialogs.
HWND HostOwner();

// Marks one of the library's own modeless windows, which owns no dialog of its own (HostOwner
// looks past it) and which a progress window keeps clear of. Unmark before the window goes.
void MarkOwnWindow(HWND hwnd);
void UnmarkOwnWindow(HWND hwnd);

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
// as long as it lives, as a task-modal message box does, and enables them again after. `except`
// stays as it is: the dialog itself, or the owner of a dialog whose modal loop disables and enables
// its owner itself (a dialog box, a message box with an owner), which must find it enabled to
// give the activation back to it at the end.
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

// Moves `hwnd` to the middle of its owner, or of the work area of its monitor when it has no owner
// (or a minimised one), within that work area.
void Center(HWND hwnd);

// Moves `hwnd` (a progress window) as Center does, or next to the library's other visible windows
// of this thread where it would cover them, so that their texts stay readable.
void PlaceClearOfOwnWindows(HWND hwnd);

// The height in pixels that `text` needs in control `control` at the control's width, with the
// control's font, word-wrapped.
int TextHeight(HWND control, const std::wstring& text);

std::wstring WindowText(HWND hwnd);

}  // namespace paczki::host::win32
