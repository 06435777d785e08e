#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "platform/handle.h"
#include "platform/system_error.h"
#include "platform/trace.h"

extern char** environ;

namespace paczki::platform {
namespace {

// A started program is not waited for; releasing it reaps it if it has already ended, so that an
// ended program leaves no zombie behind while the caller's process lives on.
void ReapIfEnded(pid_t pid) {
  while (waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
  }
}
using UniqueChild = UniqueAny<pid_t, &ReapIfEnded, -1>;

}  // namespace

struct StartedProcess::Impl {
  UniqueChild pid;
  mutable bool exited = false;
};

StartedProcess::StartedProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
StartedProcess::~StartedProcess() = default;
StartedProcess::StartedProcess(StartedProcess&&) noexcept = default;
StartedProcess& StartedProcess::operator=(StartedProcess&&) noexcept = default;

std::uint32_t StartedProcess::Id() const {
  return static_cast<std::uint32_t>(impl_->pid.get());
}

bool StartedProcess::HasExited() const {
  if (impl_->exited) return true;
  pid_t rc;
  do {
    rc = waitpid(impl_->pid.get(), nullptr, WNOHANG);
  } while (rc < 0 && errno == EINTR);
  // Reaped here, or already reaped by a host that ignores SIGCHLD.
  if (rc != 0) {
    impl_->exited = true;
    impl_->pid.release();
  }
  return impl_->exited;
}

void StartedProcess::RequestCloseMainWindow() const {}

StartedProcess StartProcess(const std::string& commandLine) {
  std::vector<std::string> args = SplitCommandLine(commandLine);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // The program path is one argument vector entry: no shell reads the command line.
  const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    PACZKI_TRACE(Error, "program not started: ",
                 SystemErrorText(static_cast<std::uint32_t>(rc), "posix_spawnp", args[0]), " [system error ",
                 rc, "]; its command line: ", commandLine);
    ThrowSystemError(static_cast<std::uint32_t>(rc), "posix_spawnp", args[0]);
  }
  PACZKI_TRACE(Info, "program started, process ", pid, ": ", commandLine);
  UniqueChild child(pid);
  auto impl = std::make_unique<StartedProcess::Impl>();
  impl->pid = std::move(child);
  return StartedProcess(std::move(impl));
}

}  // namespace paczki::platform
