#pragma once
// Tests that compare what a call named by "today" with a "today" of their own read the clock twice.
// Near midnight the two may fall on different days, and a test would fail on the night it runs:
// such a test first waits out the last minutes of the day, so that both readings fall on one day.
// Local time, as the library reads it, with the day's length from the time zone's own rules (a day
// of 23 or 25 hours around a clock change included). Both builds: the C runtime's local time is
// the one the system gives (Wine takes the Unix time zone).
#include <chrono>
#include <ctime>
#include <thread>

namespace paczki::testing_support {

// Seconds from `now` to the next local midnight.
inline double SecondsToMidnight(std::time_t now) {
  std::tm tm = *std::localtime(&now);
  tm.tm_mday += 1;
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return std::difftime(std::mktime(&tm), now);
}

// Returns at once, or after the coming midnight when fewer than `margin` seconds are left of today.
// `margin` must be longer than a test takes from its first reading of the day to its last.
inline void WaitOutMidnight(double margin = 180) {
  const double left = SecondsToMidnight(std::time(nullptr));
  if (left < margin) std::this_thread::sleep_for(std::chrono::duration<double>(left + 1));
}

}  // namespace paczki::testing_support
