#include "platform/process.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/trace.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {

struct StartedProcess::Impl {
  win32::UniqueHandle process;
  win32::UniqueHandle thread;
  DWORD id = 0;
};

StartedProcess::StartedProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StartedProcess::~StartedProcess() = default;
StartedProcess::StartedProcess(StartedProcess&&) noexcept = default;
StartedProcess& StartedProcess::operator=(StartedProcess&&) noexcept = default;

std::uint32_t StartedProcess::Id() const {
  return impl_->id;
}

bool StartedProcess::HasExited() const {
  return WaitForSingleObject(impl_->process.get(), 0) == WAIT_OBJECT_0;
}

namespace {

struct MainWindowSearch {
  DWORD process;
  HWND found;
};

// The main window is a visible top-level window of the process that no other window owns; this
// leaves out the process's hidden helper windows (its input method's "Default IME" among them).
BOOL CALLBACK VisitWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<MainWindowSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process || !IsWindowVisible(window) || GetWindow(window, GW_OWNER)) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

void StartedProcess::RequestCloseMainWindow() const {
  MainWindowSearch search{impl_->id, nullptr};
  EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&search));
  if (search.found) PostMessageW(search.found, WM_CLOSE, 0, 0);
}

StartedProcess StartProcess(const std::string& commandLine) {
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring line = win32::Widen(commandLine);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &info)) {
    const std::uint32_t code = LastErrorCode();
    PACZKI_TRACE(Error, "program not started: ", SystemErrorText(code, "CreateProcessW"), " [system error ",
                 code, "]; its command line: ", commandLine);
    ThrowSystemError(code, "CreateProcessW", commandLine);
  }
  PACZKI_TRACE(Info, "program started, process ", info.dwProcessId, ": ", commandLine);
  win32::UniqueHandle process(info.hProcess);
  win32::UniqueHandle thread(info.hThread);
  auto impl = std::make_unique<StartedProcess::Impl>();
  impl->process = std::move(process);
  impl->thread = std::move(thread);
  impl->id = info.dwProcessId;
  return StartedProcess(std::move(impl));
}

}  // namespace paczki::platform
