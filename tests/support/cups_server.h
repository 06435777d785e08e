#pragma once
// A private CUPS server for native tests: the C++ face of tests/support/with_cups.sh (see the
// README beside it), started for the life of the object.
//
//   testing_support::CupsServer cups({"ZPL1", "Łódź_Etykiety"}, {.refusing = {"Odmowa"}});
//   ... print to "ZPL1" through libcups ...
//   const auto jobs = cups.WaitForJobs("ZPL1", 2);   // bounded wait, then jobs[i].title, .bytes
//
// While it lives, CUPS_SERVER names its socket, both for this process's libcups (whose cached
// server and connection are reset) and for programs the test starts.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/printed_jobs.h"

namespace paczki::testing_support {

class CupsServer {
 public:
  struct Options {
    std::vector<std::string> refusing;  // queues that exist and refuse every job
    std::optional<std::size_t> limit;   // a document of more bytes is refused, on every queue
  };

  // Raw queues in the order given (the order the spooler lists them in), then the refusing ones.
  explicit CupsServer(const std::vector<std::string>& queues, const Options& options = {});
  ~CupsServer();
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  const std::string& Folder() const { return folder_; }
  std::string Socket() const { return folder_ + "/cups.sock"; }

  // The folder a queue prints into (see printed_jobs.h).
  std::filesystem::path QueueFolder(const std::string& queue) const;
  // The jobs a queue has printed so far, in printing order.
  std::vector<PrintedJob> Jobs(const std::string& queue) const { return PrintedJobs(QueueFolder(queue)); }
  // Waits (bounded, 10 s) until the queue has printed at least `count` jobs; then its jobs.
  std::vector<PrintedJob> WaitForJobs(const std::string& queue, std::size_t count) const {
    return WaitForPrintedJobs(QueueFolder(queue), count);
  }
  // Every job the server was handed, printed, refused after creation or cancelled alike.
  std::size_t JobsSubmitted() const;

  // Removes a queue, as an administrator deleting a printer.
  void RemoveQueue(const std::string& queue) const;

  // The server goes away with its socket, as a print server that stopped; the folder stays.
  void Stop();

 private:
  std::string folder_;
  std::optional<std::string> previousServer_;
  bool running_ = false;
};

}  // namespace paczki::testing_support
