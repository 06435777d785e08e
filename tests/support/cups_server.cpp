/*
 * Runs a script to start a private print server in a fresh temporary folder, then points this
 * process and the programs it spawns at it through CUPS_SERVER. Stopping keeps the folder;
 * destruction also restores the variable and deletes the folder. The variable is process-wide, so
 * overlapping objects must be destroyed in reverse order of creation.
 */
#include "tests/support/cups_server.h"

#include <cups/cups.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace paczki::testing_support {
namespace {

namespace fs = std::filesystem;

// Runs a program with these arguments, without a shell in between (queue names hold Polish
// letters), and waits for it.
void RunProgram(std::vector<std::string> all) {
  std::vector<char*> argv;
  // The pointers borrow the strings' buffers, so the vector must stay unchanged until the spawn.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error(all[0] + " could not be started");
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(all[0] + " failed");
}

void RunScript(const std::vector<std::string>& args) {
  std::vector<std::string> all{"/bin/bash", PACZKI_WITH_CUPS};
  all.insert(all.end(), args.begin(), args.end());
  RunProgram(std::move(all));
}

std::string Join(const std::vector<std::string>& names) {
  std::string out;
  // {"A", "B"} gives "A,B"; an empty list gives an empty string.
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

}  // namespace

CupsServer::CupsServer(const std::vector<std::string>& queues, const Options& options) {
  char pattern[] = "/tmp/paczki-cups.XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("no folder for the print server");
  folder_ = pattern;
  std::vector<std::string> args{"--start", folder_};
  if (!options.refusing.empty()) args.insert(args.end(), {"--refuse", Join(options.refusing)});
  if (options.limit) args.insert(args.end(), {"--limit", std::to_string(*options.limit)});
  args.push_back(Join(queues));
  // Copied because the later setenv may invalidate getenv's pointer; an empty optional means the
  // variable was unset.
  if (const char* old = std::getenv("CUPS_SERVER")) previousServer_ = old;
  try {
    RunScript(args);
  } catch (...) {
    // No destructor runs after a throwing constructor, so a half-started server is cleaned up
    // here. The inner catch lets the original error be the one rethrown.
    try {
      RunScript({"--stop", folder_});
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
    throw;
  }
  running_ = true;
  setenv("CUPS_SERVER", Socket().c_str(), 1);
  // libcups keeps the server it first read, and a connection to it, per thread.
  cupsSetServer(nullptr);
}

CupsServer::~CupsServer() {
  try {
    Stop();
  } catch (...) {
  }
  if (previousServer_)
    setenv("CUPS_SERVER", previousServer_->c_str(), 1);
  else
    unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

void CupsServer::Stop() {
  if (!running_) return;
  // Cleared first, so the destructor does not repeat a stop that threw.
  running_ = false;
  RunScript({"--stop", folder_});
  cupsSetServer(nullptr);
}

std::filesystem::path CupsServer::QueueFolder(const std::string& queue) const {
  return fs::path(folder_) / "out" / Utf8Path(queue);
}

void CupsServer::RemoveQueue(const std::string& queue) const {
  RunProgram({"/usr/sbin/lpadmin", "-x", queue});
}

std::size_t CupsServer::JobsSubmitted() const {
  cups_job_t* jobs = nullptr;
  // A null queue name and 0 ask for all queues and all users; a failure returns -1, reported as 0.
  const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ALL);
  cupsFreeJobs(n, jobs);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace paczki::testing_support
