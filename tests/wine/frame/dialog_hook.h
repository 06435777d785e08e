#pragma once
// Answers the dialogs that code on the test's own thread shows: a thread-local CBT hook sees each
// dialog window (class #32770) when it is activated, records what it shows and runs the next
// queued action on it (typically posting a button press, which the dialog's modal loop handles).
// A Watchdog ends the process when a test hangs on a dialog nobody answered.
#include <windows.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace paczki_test {

struct SeenDialog {
  HWND hwnd = nullptr;
  std::wstring caption;
  std::wstring text;                  // the control with id 0xFFFF
  std::vector<std::wstring> buttons;  // visible buttons, in creation order
  HICON icon = nullptr;               // the message box's icon control (id 1088), if any
};

std::wstring TextOf(HWND hwnd);
std::string Utf8(const std::wstring& w);
SeenDialog Inspect(HWND dialog);

class DialogHook {
 public:
  using Action = std::function<void(HWND)>;

  DialogHook();
  ~DialogHook();
  DialogHook(const DialogHook&) = delete;
  DialogHook& operator=(const DialogHook&) = delete;

  // The action for the next dialog that appears; dialogs with no action left are only recorded.
  void Then(Action action) { actions_.push_back(std::move(action)); }
  const std::vector<SeenDialog>& Seen() const { return seen_; }
  std::size_t PendingActions() const { return actions_.size(); }

  static Action Press(int id);
  static Action PostClose();

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam);
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);
  HHOOK hook_ = nullptr;
  std::deque<Action> actions_;
  std::vector<SeenDialog> seen_;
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
