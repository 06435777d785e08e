#pragma once
// The trace: lines for a support engineer at the user's PC, where nobody can attach a debugger.
// Off unless asked for, and then only for the calls that find it switched on.
//
// The switch is PACZKI_TRACE: the environment variable, or where that is unset, on Windows, the
// value of the same name under HKEY_CURRENT_USER\Software\Qarno\Trevik.Paczki.Core (a text; an
// expandable text may name %TEMP% and the like). Unset, blank or "0": off. "1": the platform's debug
// channel (OutputDebugStringW on Windows, which DebugView or a debugger shows; standard error on
// POSIX). Anything else: the path of a log file each line is appended to in UTF-8, opened and closed
// again for each line; a file that a line would take past kLogFileBound is first renamed to
// "<path>.1" (replacing the one before), so the two never hold much more than twice the bound.
//
// The export frame takes the switch once per call and holds it for the call (trace::Call). On
// Windows one reading of the switch serves the calls of a second (reading it costs more than a cheap
// call); POSIX reads its environment for each call. Code below the frame writes a line in one
// statement, which costs one relaxed load while no call of the process traces and then evaluates
// none of its arguments:
//
//   PACZKI_TRACE(Info, "login to ", server, " as ", user);
//   const trace::Stopwatch watch;
//   ...
//   PACZKI_TRACE(Error, "procedure ", name, " failed after ", watch, ": ", e.what());
//
// A line is the local time, [process:thread], the level and the text:
//
//   2025-03-14 09:26:53.589 [4242:4243] INFO  login to srv\SQLEXPRESS as paczki
//
// A text stays one line of UTF-8: its control characters are written \r, \n, \t or \xNN, bytes that
// are not UTF-8 \xNN; a text longer than kTextBound bytes is cut there. Lines of several threads never
// interleave. A trace line never fails its caller and never throws.
//
// Never in a line: a password (db::BezHasla, db::TekstPolaczeniaDoSladu), a token (UrlWithoutSecrets,
// HeaderWithoutSecrets), label or protocol bytes (their size only).
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

namespace paczki::platform::trace {

enum class Level : unsigned char { Error, Warning, Info, Debug };

inline constexpr std::uint64_t kLogFileBound = 10 * 1024 * 1024;
inline constexpr std::size_t kTextBound = 16 * 1024;

// Where the lines of a call go.
struct Setting {
  enum class Sink : unsigned char { Off, Channel, File };
  Sink sink = Sink::Off;
  std::string path;  // the log file of Sink::File, UTF-8
};

// What a value of the switch means: blank or "0" off, "1" the channel, anything else the path of a
// log file (blanks at its ends left out).
Setting ParseSwitch(std::string_view value);

// The switch as it stands now (the environment, else the user's registry value); off when neither
// can be read.
Setting ReadSwitch() noexcept;

// The trace of one call on this thread: what the switch said when it began, for everything the call
// does until it ends. A call inside another (a host callback calling back in) holds its own and
// gives the outer one back when it ends.
class Call {
 public:
  Call() noexcept;                          // reads the switch
  explicit Call(Setting setting) noexcept;  // a setting of the caller's own (tests, benchmarks)
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  bool On() const noexcept { return setting_.sink != Setting::Sink::Off; }
  const Setting& setting() const noexcept { return setting_; }

 private:
  void Enter() noexcept;

  Setting setting_;
  const Call* outer_ = nullptr;
  bool entered_ = false;  // made this thread's current call
  // Set when the log file could not be written: the call's further lines go to the channel.
  mutable bool fileFailed_ = false;
  friend void Write(Level, std::string_view) noexcept;
};

namespace detail {
// Calls of the process whose trace is on, so that every other call pays one relaxed load.
extern std::atomic<int> tracingCalls;
bool ThreadTraces() noexcept;
}  // namespace detail

// Whether a line written on this thread now goes anywhere.
inline bool On() noexcept {
  return detail::tracingCalls.load(std::memory_order_relaxed) != 0 && detail::ThreadTraces();
}

// Writes one line to the sink of this thread's call; nothing when its trace is off.
void Write(Level level, std::string_view text) noexcept;

// The time since it was made, read only while the trace is on; in a line, "12.3 ms".
class Stopwatch {
 public:
  using Clock = std::chrono::steady_clock;
  Stopwatch() noexcept : start_(On() ? Clock::now() : Clock::time_point{}) {}
  // Negative for a watch made while the trace was off.
  double Milliseconds() const noexcept {
    if (start_ == Clock::time_point{}) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }

 private:
  Clock::time_point start_;
};

// A text in double quotes in a line, a quote inside written \": so that where a value begins and ends
// shows, blanks at its ends included.
struct Quoted {
  std::string_view text;
};

// The URL with its credentials and secrets left out: the user information before the host
// ("user:pass@") as "***@", and the value of each query or fragment parameter whose name says it
// holds a secret (token, access_token, api_key, key, password, secret, signature, …) as "***".
std::string UrlWithoutSecrets(std::string_view url);
// A request or response header as a line may show it: the credentials of Authorization and
// Proxy-Authorization after their scheme ("Bearer ***"), the whole value of cookies and of any header
// whose name says it holds a secret (X-Api-Key, X-Auth-Token, …) as "***".
std::string HeaderWithoutSecrets(std::string_view name, std::string_view value);

// A caught failure as a line tells it, in full: its message, then each failure nested in it
// (std::throw_with_nested) after "; caused by: ", a system failure with its code:
//   Błąd zapisywania danych do pliku X:\a.pdf; caused by: Odmowa dostępu. (CreateFileW: X:\a.pdf) [system
//   error 5]
std::string Reason(const std::exception_ptr& failure);

void AppendPart(std::string& out, std::string_view text);
void AppendPart(std::string& out, const char* text);  // a null pointer as "null"
void AppendPart(std::string& out, const Quoted& quoted);
void AppendPart(std::string& out, const Stopwatch& watch);
void AppendPart(std::string& out, double number);
void AppendPart(std::string& out, std::int64_t number);
void AppendPart(std::string& out, std::uint64_t number);
inline void AppendPart(std::string& out, char c) {
  out += c;
}
inline void AppendPart(std::string& out, bool b) {
  out += b ? "true" : "false";
}
template <std::integral Number>
requires(!std::same_as<Number, char> && !std::same_as<Number, bool>) void AppendPart(std::string& out,
                                                                                     Number n) {
  if constexpr (std::is_signed_v<Number>)
    AppendPart(out, static_cast<std::int64_t>(n));
  else
    AppendPart(out, static_cast<std::uint64_t>(n));
}

// The parts one after another: texts as they are, numbers in decimal, a Stopwatch as its time.
template <typename... Parts>
std::string Text(const Parts&... parts) {
  std::string out;
  (AppendPart(out, parts), ...);
  return out;
}

namespace detail {
// Builds the text and writes it; a failure to build it (memory) loses the line, not the caller's work.
template <typename Make>
void Emit(Level level, Make&& make) noexcept {
  try {
    Write(level, make());
  } catch (...) {
  }
}
}  // namespace detail

}  // namespace paczki::platform::trace

// PACZKI_TRACE(Error|Warning|Info|Debug, parts...): one line of the parts (trace::Text) when the
// trace is on; when it is off, no part is evaluated.
#define PACZKI_TRACE(level, ...)                                                                             \
  do {                                                                                                       \
    if (::paczki::platform::trace::On())                                                                     \
      ::paczki::platform::trace::detail::Emit(::paczki::platform::trace::Level::level,                       \
                                              [&] { return ::paczki::platform::trace::Text(__VA_ARGS__); }); \
  } while (false)
