#pragma once
// What the trace wrote, for the tests of both builds: what a piece of work writes (TraceOf), a
// trace's text as its lines, and natively standard error (the channel) captured into a file.
#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/trace.h"

namespace paczki::testing_support {

// What `work` writes to the trace, run inside a call whose trace goes to a log file of its own, as a
// call below the export frame traces when the switch names a file:
//
//   const std::string trace = TraceOf([&] { db::PolaczeniaWywolania(cs).Polacz(); });
//   ExpectNoPassword(trace, planted);
template <typename Work>
std::string TraceOf(Work&& work) {
  static int made = 0;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("paczki-trace-of-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
       "-" + std::to_string(++made) + ".log");
  {
    const std::u8string utf8 = file.u8string();  // the trace takes its path in UTF-8 on both systems
    const platform::trace::Call call(
        platform::trace::Setting{platform::trace::Setting::Sink::File,
                                 std::string(reinterpret_cast<const char*>(utf8.data()), utf8.size())});
    work();
  }
  std::ifstream in(file, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::filesystem::remove(file);
  return text;
}

#if !defined(_WIN32)
// Standard error into a file for the life of the object; Text() ends the capture and is what reached it.
class CapturedStderr {
 public:
  explicit CapturedStderr(const std::filesystem::path& file) : path_(file) {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStderr() {
    Restore();
    std::filesystem::remove(path_);
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;

  std::string Text() {
    Restore();
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path path_;
  int saved_ = -1;
};

#endif

inline std::vector<std::string> TraceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A whole trace line: time, [process:thread], level, text.
inline const std::regex kTraceLine(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+:\d+\] (ERROR|WARN |INFO |DEBUG) .*)");

}  // namespace paczki::testing_support
