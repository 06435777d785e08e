#pragma once
// A folder of its own for each test, removed afterwards; paths are built with "\" as the core does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "host/scripted/script.h"
#include "platform/files.h"
#include "tests/support/midnight.h"

namespace paczki::testing_support {

inline std::string Native(std::string p) {
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteText(const std::string& path, const std::string& content) {
  std::ofstream out(Native(path), std::ios::binary | std::ios::trunc);
  out << content;
}

inline Bytes ToBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// The kinds of the dialogs and shell calls the scripted desktop recorded, in order.
inline std::vector<host::scripted::EventKind> Kinds() {
  std::vector<host::scripted::EventKind> kinds;
  for (const auto& e : host::scripted::Events()) kinds.push_back(e.kind);
  return kinds;
}

// Noon of today and of the days around it in local time, as the rules see them. Counted in
// calendar days: a day of 23 or 25 hours around a clock change is still one day.
inline platform::LocalTime DayFromToday(int days) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_mday += days;
  tm.tm_hour = 12;
  tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class ScratchFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    WaitOutMidnight();
    root_ = std::filesystem::path(::testing::TempDir()) / ("paczki-" + platform::NewGuid());
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // The folder as the core would name it, without a trailing separator.
  std::string Folder() const { return root_.string(); }
  std::string In(const std::string& name) const { return Folder() + "\\" + name; }
  void MakeFolder(const std::string& name) const { std::filesystem::create_directories(Native(In(name))); }
  void MakeFile(const std::string& name, const std::string& content = "x") const {
    WriteText(In(name), content);
  }

  std::filesystem::path root_;
};

}  // namespace paczki::testing_support
