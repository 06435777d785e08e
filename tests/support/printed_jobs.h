#pragma once
// Reading what a queue of the private print server printed (tests/support/with_cups.sh): one
// NNNNNN.job and NNNNNN.title per job in the queue's folder. Portable, for the native tests and
// for Windows test programs under Wine, which reach the server's folder through drive Z:.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace paczki::testing_support {

struct PrintedJob {
  int id = 0;         // the server's job id: jobs of every queue in printing order
  std::string title;  // the job's name
  std::string bytes;  // the document exactly as the queue received it
};

// A UTF-8 path on both systems (a narrow path is the ANSI code page's on Windows).
inline std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The jobs printed so far into `folder` (the server's out/QUEUE), in printing order.
inline std::vector<PrintedJob> PrintedJobs(const std::filesystem::path& folder) {
  const auto read = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<PrintedJob> jobs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::filesystem::path p = entry.path();
    if (p.extension() != ".job") continue;
    PrintedJob job;
    job.id = std::stoi(p.stem().string());
    job.bytes = read(p);
    job.title = read(std::filesystem::path(p).replace_extension(".title"));
    jobs.push_back(std::move(job));
  }
  std::sort(jobs.begin(), jobs.end(), [](const PrintedJob& a, const PrintedJob& b) { return a.id < b.id; });
  return jobs;
}

// Waits until `folder` holds at least `count` jobs, at most 10 s (a backend runs within
// milliseconds of its job), then its jobs; fewer when the time ran out.
inline std::vector<PrintedJob> WaitForPrintedJobs(const std::filesystem::path& folder, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<PrintedJob> jobs = PrintedJobs(folder);
  while (jobs.size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    jobs = PrintedJobs(folder);
  }
  return jobs;
}

}  // namespace paczki::testing_support
