#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"

extern char** environ;

namespace paczki::platform {

bool ShellOpen(const std::string& path) {
  if (access("/usr/bin/xdg-open", X_OK) != 0) return false;
  // The path goes as one argument vector entry: no shell parses it.
  const std::string systemPath = SystemPath(path);
  const char* argv[] = {"xdg-open", systemPath.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/usr/bin/xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    return false;
  // xdg-open hands the file to the desktop and exits; reap it so no zombie is left.
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace paczki::platform
