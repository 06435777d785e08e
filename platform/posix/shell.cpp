#include "platform/shell.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.h"
#include "platform/trace.h"

namespace paczki::platform {

bool ShellOpen(const std::string& path) {
  static const char kOpener[] = "/usr/bin/xdg-open";
  if (access(kOpener, X_OK) != 0 || path.empty()) {
    PACZKI_TRACE(Error, "the shell cannot open ", trace::Quoted{path}, ": no ", kOpener, " to open it");
    return false;
  }
  std::string target = SystemPath(path);
  // A relative path is made absolute, so that a name starting with "-" is never taken for an option.
  if (target.front() != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return false;
    target = std::string(cwd) + "/" + target;
  }
  // The opener may run the viewer in the foreground; the caller must not wait for it. A child
  // starts it as a grandchild and exits at once, so the grandchild belongs to init and no zombie
  // is left. Between fork and exec only async-signal-safe calls are made. The path is one argument
  // vector entry: no shell parses it.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      const char* argv[] = {"xdg-open", target.c_str(), nullptr};
      execv(kOpener, const_cast<char* const*>(argv));
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A host that ignores SIGCHLD has the child reaped for it: nothing more to learn then.
    if (errno != EINTR) return true;
  }
  const bool opened = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (opened)
    PACZKI_TRACE(Info, "opened by the shell: ", path);
  else
    PACZKI_TRACE(Error, "the shell cannot open ", trace::Quoted{path},
                 ": the opener's child ended with status ", status);
  return opened;
}

}  // namespace paczki::platform
