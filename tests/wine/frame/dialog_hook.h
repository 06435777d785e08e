#pragma once
// Answers the dialogs that code on the test's own thread shows: a thread-local CBT hook sees each
// dialog window (class #32770) when it is activated, checks that it is owned by the test host's
// window (and that a progress window leaves the text of the windows beside it readable), records
// what it shows and runs the next queued action on it (typically posting a button press, which
// the dialog's modal loop handles). A Watchdog ends the process when a test hangs on a dialog
// nobody answered.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/wine/frame/window_text.h"

namespace paczki_test {

struct SeenDialog {
  HWND hwnd = nullptr;
  std::wstring caption;
  std::wstring text;                  // the control with id 0xFFFF
  std::vector<std::wstring> buttons;  // visible buttons, in creation order
  HICON icon = nullptr;               // the message box's icon control (id 1088), if any
  HWND owner = nullptr;               // GetWindow(GW_OWNER)
  DWORD exStyle = 0;
};

// A visible top-level window of the test's thread standing in for the host's window: active from
// its construction on, as the host's window is while it calls the library. It stands away from
// the middle of the screen, so that a dialog centred on it is not also centred on the screen.
class HostWindow {
 public:
  HostWindow();
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_;
};

// Whether the middle of `w` is that of `owner` (to the pixel the halving rounds to).
bool CentredOn(HWND w, HWND owner);

SeenDialog Inspect(HWND dialog);

class DialogHook {
 public:
  using Action = std::function<void(HWND)>;

  // Every dialog that appears must be owned by `owner`: the test host's window, or nullptr for a
  // host without a window, whose dialogs then have no owner. A dialog owned otherwise, or a
  // progress window over the text of another dialog, fails the running test.
  explicit DialogHook(HWND owner);
  ~DialogHook();
  DialogHook(const DialogHook&) = delete;
  DialogHook& operator=(const DialogHook&) = delete;

  // The action for the next dialog that appears; dialogs with no action left are only recorded.
  void Then(Action action) { actions_.push_back(std::move(action)); }
  // The dialogs read when they were answered (or would have been, with no action left).
  const std::vector<SeenDialog>& Seen() const { return seen_; }
  // Every dialog as it was at its activation, modeless windows too: a modeless window may be gone
  // before a modal loop gets round to answering it.
  const std::vector<SeenDialog>& Appeared() const { return appeared_; }
  std::size_t PendingActions() const { return actions_.size(); }

  static Action Press(int id);
  static Action PostClose();

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
  void Check(const SeenDialog& d) const;
  HWND owner_;
  HHOOK hook_ = nullptr;
  std::deque<Action> actions_;
  std::vector<SeenDialog> seen_;
  std::vector<SeenDialog> appeared_;
  std::vector<HWND> handled_;
  std::deque<HWND> pending_;
};

class Watchdog {
 public:
  explicit Watchdog(DWORD milliseconds = 20000);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  static DWORD WINAPI Run(void* self);
  HANDLE done_ = nullptr;
  HANDLE thread_ = nullptr;
  DWORD milliseconds_;
};

}  // namespace paczki_test
