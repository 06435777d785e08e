#pragma once
// What every points table must hold whatever the input: texts within the cuts of their builder's
// rules (UTF-16 units), without a NUL and in normalization form C, and no two rows with the same
// (KOD_PUNKTU, ULICA). A broken one aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/text.h"
#include "platform/normalization.h"
#include "points/TabelaPunktow.h"

namespace paczki::fuzz {

inline void Invariant(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void AtMost(const std::optional<std::string>& s, std::size_t units, const char* what) {
  Invariant(!s || text::Utf16Length(*s) <= units, what);
}

// A text as a row stores it: within its cut, no NUL, and composed (a text with a byte from 0xCC up
// went through the normalization, so it reads back unchanged from it).
inline void Stored(std::string_view s, const points::RegulaTekstu& rule) {
  if (rule.rodzaj == points::RegulaTekstu::Rodzaj::Przyciecie)
    Invariant(text::Utf16Length(s) <= rule.jednostek, "a text longer than its cut");
  Invariant(s.find('\0') == std::string::npos, "a NUL in a stored text");
  Invariant(text::PlainlyComposed(s) || platform::NormalizeNfc(std::string(s)) == s, "a text not in form C");
}

// The table's rows, built by `source`'s row builder, read back as plain values, each as it went in.
inline std::vector<points::WierszPunktu> CheckTable(const points::TabelaPunktow& table,
                                                    points::ZrodloWiersza source, const char* kodOperatora) {
  std::set<std::pair<std::string, std::string>> keys;
  std::vector<points::WierszPunktu> rows;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const points::WierszPunktu w = table.Wiersz(i);
    Invariant(w.KOD_OPERATORA == kodOperatora, "KOD_OPERATORA");
    Invariant(table.Cale(i) == points::CaleKolumny(source), "the columns loaded whole");
    for (std::size_t k = 0; k < points::kKolumnyPunktow; ++k) {
      const auto cell = table.CzytajKomorke(i, k);
      if (const auto* s = std::get_if<std::string_view>(&cell)) Stored(*s, points::Opis(k).Regula(source));
    }
    const auto key = table.Klucz(i);
    Invariant(key.first == w.KOD_PUNKTU.value_or("") && key.second == w.ULICA.value_or(""), "the key");
    Invariant(keys.emplace(key.first, key.second).second, "a duplicate row");
    rows.push_back(w);
  }
  return rows;
}

}  // namespace paczki::fuzz
