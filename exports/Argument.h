#pragma once
// The arguments of the exported calls, each a type of its own that carries its name: an entry point
// lists its arguments by type, the frame hands them over in that order, so that two arguments
// swapped anywhere between the export and the workflow do not compile, and a message about an
// argument takes its name from the type.
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace paczki::exports {

// An argument's name as a template argument: Argument<"idFirmy">.
template <std::size_t N>
struct NazwaArgumentu {
  char tekst[N];
  consteval NazwaArgumentu(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) tekst[i] = s[i];
  }
};

// The argument as the host passes it: a pointer to a NUL-terminated text in the ANSI code page, or
// null. Laid out as the bare pointer, so an export declared with these parameters has the ABI of
// one declared with `const char*` (4 bytes each on the 32-bit stack).
template <NazwaArgumentu Nazwa>
struct ArgumentAnsi {
  const char* tekst;
};

// The argument as an entry point receives it: the host's text converted to UTF-8, nothing for a
// null pointer. It is the text itself (an optional string), under a type of its own.
template <NazwaArgumentu Nazwa>
struct Argument : std::optional<std::string> {
  using std::optional<std::string>::optional;
  // Explicit, so that an argument of another name never converts to this one.
  explicit Argument(std::optional<std::string> tekst) : std::optional<std::string>(std::move(tekst)) {}
  using Ansi = ArgumentAnsi<Nazwa>;
  static constexpr const char* kNazwa = Nazwa.tekst;
};

// The arguments of the four exports.
using ConnectionString = Argument<"connectionString">;
using IdFirmy = Argument<"idFirmy">;
using IdUzytkownika = Argument<"idUzytkownika">;
using IdObiektu = Argument<"idObiektu">;
using PrgKod = Argument<"prgKod">;
using KodUzycia = Argument<"kodUzycia">;

template <typename A>
using Ansi = typename A::Ansi;

static_assert(sizeof(Ansi<IdFirmy>) == sizeof(const char*));
static_assert(!std::is_convertible_v<IdObiektu, IdUzytkownika>, "a swap must not compile");

}  // namespace paczki::exports
