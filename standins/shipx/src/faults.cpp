// The faults by name, as the program's --fail and the fault paths give them.
#include <cctype>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "shipx_standin/server.h"

namespace shipx_standin {
// The digits are checked first because stoull alone would accept leading blanks and a sign, and
// would wrap "-1" to a huge value.
std::uint64_t ToNumber(const std::string& s) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("not a number: " + s);
  return std::stoull(s);
}

int ToInt(const std::string& s) {
  const std::uint64_t v = ToNumber(s);
  // The bound is the largest 32-bit int, so the cast below keeps the value.
  if (v > 2147483647u) throw std::invalid_argument("too large: " + s);
  return static_cast<int>(v);
}

namespace {

// "MS[/BYTES][/length|close|chunked]"
Fault BodyTrickle(const std::string& step, bool firstAtOnce) {
  // Without a slash `slash` is npos, and substr then takes the whole text as the milliseconds.
  const std::size_t slash = step.find('/');
  const int ms = ToInt(step.substr(0, slash));
  std::uint64_t bytes = 1;
  Framing framing = Framing::Length;
  if (slash != std::string::npos) {
    std::string rest = step.substr(slash + 1);
    const std::size_t second = rest.find('/');
    // A leading digit tells a byte count from a framing, so either may be left out: "50/10/close"
    // is 10 bytes every 50 ms, "50/close" keeps the 1 byte.
    if (!rest.empty() && std::isdigit(static_cast<unsigned char>(rest[0]))) {
      bytes = ToNumber(rest.substr(0, second));
      rest = second == std::string::npos ? std::string() : rest.substr(second + 1);
    }
    if (rest == "close")
      framing = Framing::Close;
    else if (rest == "chunked")
      framing = Framing::Chunked;
    else if (!rest.empty() && rest != "length")
      throw std::invalid_argument("unknown framing: " + rest);
  }
  return Fault::BodyTrickling(std::chrono::milliseconds(ms), bytes, framing, firstAtOnce);
}

}  // namespace

// Tries the fixed names, then the prefixes, and throws invalid_argument for a name it doesn't
// know. `page` matters to status-page alone, which answers with that text as its body.
Fault ParseFault(const std::string& faultText, const std::string& page) {
  using std::chrono::milliseconds;
  // Gives what follows `prefix`, or nothing when the text doesn't start with it. An empty
  // remainder still counts as a match, and ToInt or ToNumber then refuses it.
  const auto after = [&](const char* prefix) -> std::optional<std::string> {
    const std::string p = prefix;
    if (faultText.rfind(p, 0) != 0) return std::nullopt;
    return faultText.substr(p.size());
  };
  if (faultText == "empty") return Fault::Empty();
  if (faultText == "broken") return Fault::Broken();
  if (faultText == "endless") return Fault::Endless();
  if (faultText == "endless-chunk-size") return Fault::EndlessChunkSize();
  if (auto code = after("status-page=")) return Fault::Status(ToInt(*code), page);
  if (auto code = after("status=")) return Fault::Status(ToInt(*code));
  if (auto ms = after("slow=")) return Fault::Slowly(milliseconds(ToInt(*ms)));
  if (auto step = after("trickle=")) {
    const auto slash = step->find('/');
    return Fault::Trickling(milliseconds(ToInt(step->substr(0, slash))),
                            slash == std::string::npos ? 1 : ToNumber(step->substr(slash + 1)));
  }
  if (auto step = after("body-trickle=")) return BodyTrickle(*step, true);
  if (auto step = after("body-pause=")) return BodyTrickle(*step, false);
  // redirect[-CODE][*TIMES]=URL
  if (auto rest = after("redirect")) {
    // The first '=' ends the options, so the address may hold more of them.
    const std::size_t eq = rest->find('=');
    if (eq == std::string::npos) throw std::invalid_argument("a redirect without its address: " + faultText);
    std::string how = rest->substr(0, eq);
    // Without a count `times` stays 0, which the server takes as no limit.
    int status = 302, times = 0;
    // The count is cut off first so that only the code is left: "-307*2" gives times 2, then
    // "-307" gives status 307.
    if (const std::size_t star = how.find('*'); star != std::string::npos) {
      times = ToInt(how.substr(star + 1));
      how.erase(star);
    }
    if (!how.empty()) {
      // Text such as "redirected=x" gets this far too, since it starts with "redirect", and is
      // turned away here.
      if (how[0] != '-') throw std::invalid_argument("unknown fault: " + faultText);
      status = ToInt(how.substr(1));
    }
    return Fault::RedirectTo(rest->substr(eq + 1), status, times);
  }
  if (auto size = after("gzip-bomb=")) return Fault::Bomb(ToNumber(*size));
  if (auto n = after("gzip-members=")) return Fault::GzipInMembers(ToNumber(*n));
  if (auto n = after("gzip-cut=")) return Fault::GzipWithoutLast(ToNumber(*n));
  if (auto text = after("gzip-trailing=")) return Fault::GzipFollowedBy(*text);
  throw std::invalid_argument("unknown fault: " + faultText);
}

}  // namespace shipx_standin
