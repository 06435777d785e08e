// The trace's portable part: the switch, the call's setting, the line and the secret-free forms of URLs
// and headers. The OS gives the time, the environment, the channel and the file (trace_backend.h).
#include "platform/trace.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/text.h"
#include "platform/handle.h"
#include "platform/registry.h"
#include "platform/system_error.h"
#include "platform/trace_backend.h"

namespace paczki::platform::trace {

namespace detail {
constinit std::atomic<int> tracingCalls{0};
}  // namespace detail

namespace {

constexpr const char* kSwitch = "PACZKI_TRACE";
constexpr const char* kUserKey = "Software\\Qarno\\Trevik.Paczki.Core";

constinit thread_local const Call* t_current = nullptr;

// The switch's text as it stands: the environment's, else the user's registry value.
std::string ReadSwitchText() {
  if (std::optional<std::string> environment = EnvironmentValue(kSwitch)) return std::move(*environment);
  try {
    return ReadUserValue(kUserKey, kSwitch).value_or("");
  } catch (const SystemError&) {
    return {};  // a key the user may not read is a switch that is off
  }
}

// The last reading of the switch where one serves for a while (kSwitchReadingAge), under
// ProcessLock::SwitchReading. Kept in place rather than in a string, so that the library has nothing
// to make when it loads nor to free when it goes.
struct SwitchReading {
  std::size_t size = 0;
  char text[1024] = {};
};
constinit SwitchReading g_reading;
// When it was read (0: never), and whether it said anything.
constinit std::atomic<std::uint64_t> g_readAt{0};
constinit std::atomic<bool> g_readingHolds{false};

bool Fresh(std::uint64_t readAt, std::uint64_t now) {
  return readAt != 0 && now - readAt < kSwitchReadingAge;
}

// A fresh reading that said nothing, as on every PC that does not trace: no lock, no system call.
bool SwitchSaysNothing() noexcept {
  return kSwitchReadingAge != 0 &&
         Fresh(g_readAt.load(std::memory_order_acquire), MonotonicMilliseconds() + 1) &&
         !g_readingHolds.load(std::memory_order_relaxed);
}

std::string SwitchText() {
  if (kSwitchReadingAge == 0) return ReadSwitchText();
  const HeldLock lock(ProcessLock::SwitchReading);
  const std::uint64_t now = MonotonicMilliseconds() + 1;  // never 0
  if (!Fresh(g_readAt.load(std::memory_order_relaxed), now)) {
    const std::string text = ReadSwitchText();
    // A text too long for the place is no path the library could open anyway.
    g_reading.size = text.size() < sizeof g_reading.text ? text.size() : 0;
    std::memcpy(g_reading.text, text.data(), g_reading.size);
    g_readingHolds.store(g_reading.size > 0, std::memory_order_relaxed);
    g_readAt.store(now, std::memory_order_release);
  }
  return std::string(g_reading.text, g_reading.size);
}

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warning:
      return "WARN ";
    case Level::Info:
      return "INFO ";
    case Level::Debug:
      return "DEBUG";
  }
  return "?    ";
}

void AppendHexByte(std::string& out, unsigned char b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[b >> 4];
  out += kDigits[b & 0xF];
}

// The text as one line of UTF-8, at most kTextBound bytes of it.
void AppendOneLine(std::string& out, std::string_view text) {
  const std::size_t end = std::min(text.size(), kTextBound);
  std::size_t i = 0;
  while (i < end) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (b == '\r') {
      out += "\\r", ++i;
    } else if (b == '\n') {
      out += "\\n", ++i;
    } else if (b == '\t') {
      out += "\\t", ++i;
    } else if (const std::size_t n = b >= 0x80 ? text::WellFormedLength(text.substr(i)) : 0) {
      const std::string_view sequence = text.substr(i, n);
      // C1 controls and the Unicode line and paragraph separators would break the line for some readers.
      const bool breaks = sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9" ||
                          (b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
      if (breaks)
        for (char c : sequence) AppendHexByte(out, static_cast<unsigned char>(c));
      else
        out += sequence;
      i += n;
    } else {
      AppendHexByte(out, b);
      ++i;
    }
  }
  if (i < text.size()) out += "… (+" + std::to_string(text.size() - i) + " bytes)";
}

void AppendNumber(std::string& out, int value, int digits) {
  char buffer[16];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (int n = static_cast<int>(end - buffer); n < digits; ++n) out += '0';
  out.append(buffer, end);
}

bool ContainsAny(std::string_view lower, std::initializer_list<std::string_view> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return lower.find(w) != std::string_view::npos; });
}

// A parameter or header name that says it holds a secret, in lower case.
bool NamesASecret(std::string_view lower) {
  if (lower == "key" || lower == "sig" || lower == "pass" || lower == "code") return true;
  return ContainsAny(lower, {"token", "secret", "password", "passwd", "pwd", "apikey", "api_key", "api-key",
                             "signature", "auth", "session", "credential"});
}

// "a=1&token=x&b" with the value of each parameter that names a secret as "***".
std::string WithoutSecretParameters(std::string_view parameters) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(parameters.find_first_of("&;", start), parameters.size());
    const std::string_view parameter = parameters.substr(start, end - start);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && NamesASecret(text::ToLowerAscii(parameter.substr(0, equals)))) {
      out.append(parameter.substr(0, equals + 1));
      out += "***";
    } else {
      out.append(parameter);
    }
    if (end == parameters.size()) return out;
    out += parameters[end];
    start = end + 1;
  }
}

bool SchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Where an address inside a text ends: at a blank, a quote, an angle bracket or a control character.
bool EndsAddress(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u <= 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>';
}

// The text with each address in it ("scheme://…") as UrlWithoutSecrets shows it.
std::string WithoutSecretsOfAddresses(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t found = text.find("://"); found != std::string_view::npos;) {
    std::size_t begin = found;
    while (begin > copied && SchemeCharacter(text[begin - 1])) --begin;
    std::size_t end = found + 3;
    if (begin < found) {
      while (end < text.size() && !EndsAddress(text[end])) ++end;
      out.append(text.substr(copied, begin - copied));
      out += UrlWithoutSecrets(text.substr(begin, end - begin));
      copied = end;
    }
    found = text.find("://", end);
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

Setting ParseSwitch(std::string_view value) {
  const std::string_view v = text::TrimAsciiSpace(value);
  if (v.empty() || v == "0") return {};
  if (v == "1") return {Setting::Sink::Channel, {}};
  return {Setting::Sink::File, std::string(v)};
}

Setting ReadSwitch() noexcept {
  if (SwitchSaysNothing()) return {};
  const KeptError kept;
  try {
    return ParseSwitch(SwitchText());
  } catch (...) {
    return {};
  }
}

Call::Call() noexcept : setting_(ReadSwitch()) {
  Enter();
}

Call::Call(Setting setting) noexcept : setting_(std::move(setting)) {
  Enter();
}

void Call::Enter() noexcept {
  if (On())
    detail::tracingCalls.fetch_add(1, std::memory_order_relaxed);
  else if (detail::tracingCalls.load(std::memory_order_relaxed) == 0)
    return;  // no call of this thread traces, so there is none to hide
  outer_ = t_current;
  t_current = this;
  entered_ = true;
}

Call::~Call() {
  if (!entered_) return;
  t_current = outer_;
  if (On()) detail::tracingCalls.fetch_sub(1, std::memory_order_relaxed);
}

bool detail::ThreadTraces() noexcept {
  const Call* call = t_current;
  return call && call->On();
}

std::string FormatLine(const Stamp& stamp, Level level, std::string_view text) {
  std::string line;
  line.reserve(48 + std::min(text.size(), kTextBound));
  // "2025-03-14 09:26:53.589": each field with its digits and the character after it.
  const struct {
    int value, digits;
    char after;
  } fields[] = {{stamp.year, 4, '-'},       {stamp.month, 2, '-'},  {stamp.day, 2, ' '},
                {stamp.hour, 2, ':'},       {stamp.minute, 2, ':'}, {stamp.second, 2, '.'},
                {stamp.millisecond, 3, ' '}};
  for (const auto& f : fields) {
    AppendNumber(line, f.value, f.digits);
    line += f.after;
  }
  line += '[';
  AppendPart(line, stamp.process);
  line += ':';
  AppendPart(line, stamp.thread);
  line += "] ";
  line += LevelName(level);
  line += ' ';
  AppendOneLine(line, text);
  return line;
}

void Write(Level level, std::string_view text) noexcept {
  const Call* call = t_current;
  if (!call || !call->On()) return;
  // A line written between a failed system call and the reading of its error changes neither.
  const KeptError kept;
  try {
    // Whatever address a line holds (a message may quote one) shows without its credentials.
    std::string masked;
    if (text.find("://") != std::string_view::npos) masked = WithoutSecretsOfAddresses(text);
    const std::string line = FormatLine(Now(), level, masked.empty() ? text : std::string_view(masked));
    const HeldLock lock(ProcessLock::Lines);
    if (call->setting_.sink == Setting::Sink::File && !call->fileFailed_) {
      try {
        AppendToFile(call->setting_.path, line + std::string(kFileLineEnd), kLogFileBound);
        return;
      } catch (const std::exception& e) {
        call->fileFailed_ = true;
        WriteToChannel(FormatLine(
            Now(), Level::Error,
            Text("the trace's log file cannot be written, so this call's lines follow here: ", e.what())));
      }
    }
    WriteToChannel(line);
  } catch (...) {
  }
}

void AppendPart(std::string& out, std::string_view text) {
  out.append(text);
}

void AppendPart(std::string& out, const char* text) {
  out.append(text ? text : "null");
}

void AppendPart(std::string& out, const Quoted& quoted) {
  out += '"';
  for (char c : quoted.text) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
}

void AppendPart(std::string& out, const Stopwatch& watch) {
  const double ms = watch.Milliseconds();
  if (ms < 0) {
    out += "? ms";
    return;
  }
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, ms, std::chars_format::fixed, 1);
  out.append(buffer, ec == std::errc() ? end : buffer);
  out += " ms";
}

void AppendPart(std::string& out, double number) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

void AppendPart(std::string& out, std::int64_t number) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
}

void AppendPart(std::string& out, std::uint64_t number) {
  char buffer[24];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, number).ptr);
}

std::string Reason(const std::exception_ptr& failure) {
  std::string out;
  for (std::exception_ptr level = failure; level;) {
    if (!out.empty()) out += "; caused by: ";
    try {
      std::rethrow_exception(level);
    } catch (const std::exception& e) {
      out += e.what();
      if (const auto* system = dynamic_cast<const SystemError*>(&e))
        out += Text(" [system error ", system->Code(), "]");
      level = nullptr;
      try {
        std::rethrow_if_nested(e);
      } catch (...) {
        level = std::current_exception();
      }
    } catch (...) {
      out += "(a failure without a message)";
      level = nullptr;
    }
  }
  return out;
}

std::string UrlWithoutSecrets(std::string_view url) {
  std::string out;
  std::size_t at = 0;
  const std::size_t scheme = url.find("://");
  // Only a scheme at the start ("https://") begins an authority; a "://" further on is the path's or
  // the query's.
  if (scheme != std::string_view::npos && scheme > 0 &&
      std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(scheme), SchemeCharacter)) {
    const std::size_t host = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", host), url.size());
    const std::size_t userEnd = url.substr(host, authorityEnd - host).rfind('@');
    out.append(url.substr(0, host));
    if (userEnd != std::string_view::npos) {
      out += "***";
      at = host + userEnd;
    } else {
      at = host;
    }
  }
  const std::size_t query = std::min(url.find_first_of("?#", at), url.size());
  out.append(url.substr(at, query - at));
  if (query == url.size()) return out;
  const std::size_t fragment = std::min(url.find('#', query), url.size());
  if (url[query] == '?') {
    out += '?';
    out += WithoutSecretParameters(url.substr(query + 1, fragment - query - 1));
  }
  if (fragment < url.size()) {
    out += '#';
    out += WithoutSecretParameters(url.substr(fragment + 1));
  }
  return out;
}

std::string HeaderWithoutSecrets(std::string_view name, std::string_view value) {
  const std::string lower = text::ToLowerAscii(text::TrimAsciiSpace(name));
  std::string out(name);
  out += ": ";
  if (lower == "authorization" || lower == "proxy-authorization") {
    // The scheme tells what kind of credentials went; what follows it is the credentials.
    const std::string_view v = text::TrimAsciiSpace(value);
    const std::size_t blank = v.find(' ');
    if (blank != std::string_view::npos) out.append(v.substr(0, blank + 1));
    out += "***";
  } else if (lower == "cookie" || lower == "set-cookie" || NamesASecret(lower)) {
    out += "***";
  } else {
    out.append(value);
  }
  return out;
}

}  // namespace paczki::platform::trace
