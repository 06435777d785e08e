#pragma once
// Programs started by the library, which run on after the call that started them has returned.
//
// The command line is one text, as Windows takes it: the program first (quoted when it holds
// blanks), then its arguments. Windows hands it to the program verbatim; POSIX has no command
// line, so there it is split into the argument vector by the rules Windows programs parse their
// command lines with (SplitCommandLine) and the first argument is the program's path.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace paczki::platform {

class StartedProcess {
 public:
  struct Impl;
  explicit StartedProcess(std::unique_ptr<Impl> impl);
  ~StartedProcess();
  StartedProcess(StartedProcess&&) noexcept;
  StartedProcess& operator=(StartedProcess&&) noexcept;

  std::uint32_t Id() const;
  bool HasExited() const;
  // A close request to the process's main window: its visible, unowned top-level window, which is
  // asked to close as its close box would (WM_CLOSE). A process without such a window gets none;
  // nothing waits for the answer. POSIX programs have no windows: nothing is sent there.
  void RequestCloseMainWindow() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the program directly (not through the shell), with no console and a hidden window, and
// does not wait for it. Throws SystemError when it cannot be started.
StartedProcess StartProcess(const std::string& commandLine);

// The arguments of a Windows command line as a program built with the Microsoft C runtime sees
// them: blanks and tabs separate arguments outside double quotes; 2n backslashes before a double
// quote are n backslashes and the quote opens or closes quoting, 2n+1 backslashes before it are n
// backslashes and a literal quote; "" inside quotes is a literal quote; other backslashes are
// literal. The first argument (the program) ends at the next blank, or, when it begins with a
// quote, at the next quote, with no backslash rules.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

}  // namespace paczki::platform
