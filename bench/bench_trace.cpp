// What the trace costs a call that does not trace: the cheapest export there is (one argument
// converted from the ANSI code page, "" handed back, as the operator list's count), through the
// frame with the switch off, against the same call through the frame without the trace
// (rama::WykonajBezSladu: what a build without the facility would run); and the same with ten trace
// lines inside the call, as the layers' call sites will have. Both builds run it, natively and (as
// bench_trace_wine.exe) the DLL's code under Wine, where the switch's registry half is read too.
// The trace on, into a log file (opened and closed for each line), for scale.
//
//   bench_trace [--calls N] [--rounds R]
//
// Every figure is round by round: min, median and max of the rounds, each round the same calls of
// every kind one after another.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "bench/rounds.h"
#include "exports/RamaWywolania.h"
#include "platform/result.h"
#include "platform/trace.h"

namespace {

using namespace paczki;
using Clock = std::chrono::steady_clock;

struct Work {
  const char* ansi;
};

std::string Cheap(const void* context) {
  const auto* w = static_cast<const Work*>(context);
  return *exports::rama::TekstZAnsi(w->ansi) == "1" ? std::string() : "?";
}

// Ten lines as the layers write them, each with parts that would cost a text to build.
std::string WithTenLines(const void* context) {
  const auto* w = static_cast<const Work*>(context);
  const std::string text = *exports::rama::TekstZAnsi(w->ansi);
  const platform::trace::Stopwatch watch;
  for (int i = 0; i < 10; ++i)
    PACZKI_TRACE(Debug, "statement ", i, " on ", platform::trace::Quoted{text}, " took ", watch, ": ",
                 std::string(40, 'x'));
  return text == "1" ? std::string() : "?";
}

const exports::rama::ArgumentHosta kArguments[] = {{"lista", "1"}};

template <typename Call>
double NanosecondsPerCall(int calls, Call&& call) {
  const auto start = Clock::now();
  for (int i = 0; i < calls; ++i) platform::FreeResult(call());
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
}

using paczki::bench::Median;
using paczki::bench::Spread;

void SetSwitch(const char* value) {
#ifdef _WIN32
  SetEnvironmentVariableA("PACZKI_TRACE", *value ? value : nullptr);
#else
  if (*value)
    setenv("PACZKI_TRACE", value, 1);
  else
    unsetenv("PACZKI_TRACE");
#endif
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 200000, rounds = 7;
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--calls") calls = std::atoi(argv[++i]);
    if (a == "--rounds") rounds = std::atoi(argv[++i]);
  }
  const Work work{"1"};
  const auto untraced = [&] { return exports::rama::WykonajBezSladu(&Cheap, &work); };
  const auto off = [&] {
    return exports::rama::Wykonaj(&Cheap, &work, kArguments, "PaczkiListaPunktowIlosc");
  };
  const auto offLines = [&] {
    return exports::rama::Wykonaj(&WithTenLines, &work, kArguments, "PaczkiListaPunktowIlosc");
  };
  const std::filesystem::path log = std::filesystem::temp_directory_path() / "paczki-bench-trace.log";
  const std::string logPath = log.string();
  const auto on = [&] {
    return exports::rama::Wykonaj(&Cheap, &work, kArguments, "PaczkiListaPunktowIlosc");
  };

  // Off as a PC has it: no variable, no registry value (under Wine the registry half is read).
  SetSwitch("");
  std::vector<double> nsUntraced, nsOff, nsOffLines, nsOn, ratio, ratioLines;
  NanosecondsPerCall(calls / 10, off);  // warm up
  for (int r = 0; r < rounds; ++r) {
    nsUntraced.push_back(NanosecondsPerCall(calls, untraced));
    nsOff.push_back(NanosecondsPerCall(calls, off));
    nsOffLines.push_back(NanosecondsPerCall(calls, offLines));
    ratio.push_back(nsOff.back() / nsUntraced.back());
    ratioLines.push_back(nsOffLines.back() / nsUntraced.back());
  }
  // On Windows one reading of the switch serves a second: the calls wait it out.
  SetSwitch(logPath.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  for (int r = 0; r < rounds; ++r) {
    std::filesystem::remove(log);
    nsOn.push_back(NanosecondsPerCall(std::max(calls / 100, 1), on));
  }
  SetSwitch("");
  std::filesystem::remove(log);

  std::printf("the trace, a call of the cheapest export, %d calls a round, %d rounds (min / median / max)\n",
              calls, rounds);
  std::printf("  without the trace (rama::WykonajBezSladu): %s ns a call\n", Spread(nsUntraced, 0).c_str());
  std::printf("  the trace off:                          %s ns a call\n", Spread(nsOff, 0).c_str());
  std::printf("  the trace off, ten lines in the call:   %s ns a call\n", Spread(nsOffLines, 0).c_str());
  std::printf("  the trace on, into a log file:          %s ns a call (two lines)\n",
              Spread(nsOn, 0).c_str());
  std::printf("  off / without, round by round:             %s\n", Spread(ratio, 3).c_str());
  std::printf("  off with ten lines / without, round by round: %s\n", Spread(ratioLines, 3).c_str());
  return 0;
}
