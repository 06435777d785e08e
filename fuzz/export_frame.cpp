// The export frame with numeric arguments: up to six texts (one per input line, "\x01" alone for
// a missing one) through WykonajEksport into an entry that converts them as the exports do.
//
// The trace is on (into /dev/null), so that the entry and exit lines are made of every input too.
//
// Invariants: the frame always returns a text and nothing escapes it; a number is read exactly
// when it is a decimal int32 (compared with std::from_chars), and the frame's failure text is then
// the converter's own.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "common/number.h"
#include "exports/ArgumentLiczbowy.h"
#include "exports/RamaWywolania.h"
#include "fuzz/fuzz_input.h"
#include "platform/result.h"

namespace {

using namespace paczki;
using fuzz::Check;

// What a decimal int32 is by the standard library: ASCII blanks around, one sign, digits.
std::optional<std::int32_t> Reference(std::string_view s) {
  const auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && white(s.front())) s.remove_prefix(1);
  while (!s.empty() && white(s.back())) s.remove_suffix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Converts the numeric arguments as the entry points do; the first failure ends the call.
std::string Entry(const exports::ConnectionString&, const exports::IdFirmy& idFirmy,
                  const exports::IdUzytkownika& idUzytkownika, const exports::IdObiektu& idObiektu,
                  const exports::PrgKod& prgKod, const exports::KodUzycia& kodUzycia) {
  using exports::LiczbaArgumentu;
  return std::to_string(LiczbaArgumentu(prgKod)) + std::to_string(LiczbaArgumentu(idFirmy)) +
         std::to_string(LiczbaArgumentu(idUzytkownika)) + std::to_string(LiczbaArgumentu(idObiektu)) +
         std::to_string(LiczbaArgumentu(kodUzycia));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("PACZKI_TRACE", "/dev/null", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::Split(data, size, 6);
  std::vector<const char*> args;
  for (const std::string& p : parts) args.push_back(p == "\x01" ? nullptr : p.c_str());
  while (args.size() < 6) args.push_back("0");

  for (const std::string& p : parts) Check(ParseInt32(p) == Reference(p), "int32 reading of [" + p + "]");

  using namespace exports;
  char* result = WykonajEksport("PaczkiPobierzEtykiete", &Entry, Ansi<ConnectionString>{args[0]},
                                Ansi<IdFirmy>{args[1]}, Ansi<IdUzytkownika>{args[2]},
                                Ansi<IdObiektu>{args[3]}, Ansi<PrgKod>{args[4]}, Ansi<KodUzycia>{args[5]});
  Check(result != nullptr, "no result");
  Check(std::strlen(result) < 100000, "a result out of all measure");
  platform::FreeResult(result);
  return 0;
}
