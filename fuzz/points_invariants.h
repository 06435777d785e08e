#pragma once
// What every points table must hold whatever the input: texts within their cuts (UTF-16 units),
// without a NUL and in normalization form C, and no two rows with the same (KOD_PUNKTU, ULICA). A
// broken one aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/text.h"
#include "db/Punkty.h"
#include "platform/normalization.h"

namespace paczki::fuzz {

inline void Invariant(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void AtMost(const std::optional<std::string>& s, std::size_t units, const char* what) {
  Invariant(!s || text::Utf16Length(*s) <= units, what);
}

// A text as a row stores it: no NUL, and composed (a text with a byte from 0xCC up went through the
// normalization, so it reads back unchanged from it).
inline void Stored(const std::optional<std::string>& s) {
  if (!s) return;
  Invariant(s->find('\0') == std::string::npos, "a NUL in a stored text");
  Invariant(text::PlainlyComposed(*s) || platform::NormalizeNfc(*s) == *s, "a text not in form C");
}

// The table's rows read back as plain values, each as it went in.
inline std::vector<db::WierszPunktu> CheckTable(const db::TabelaPunktow& table, const char* kodOperatora) {
  std::set<std::pair<std::string, std::string>> keys;
  std::vector<db::WierszPunktu> rows;
  for (std::size_t i = 0; i < table.size(); ++i) {
    const db::WierszPunktu w = table.Wiersz(i);
    Invariant(w.KOD_OPERATORA == kodOperatora, "KOD_OPERATORA");
    AtMost(w.ULICA, 100, "ULICA cut to 100");
    AtMost(w.MIEJSCOWOSC, 50, "MIEJSCOWOSC cut to 50");
    for (const auto* t : {&w.KOD_PUNKTU, &w.TYP, &w.KOD_POCZTOWY, &w.WOJEWODZTWO, &w.ULICA, &w.NR_BUDYNKU,
                          &w.MIEJSCOWOSC, &w.DOSTEPNE_POBRANIE, &w.STATUS, &w.OPIS_LOKALIZACJI,
                          &w.OPIS_LOKALIZACJI2, &w.GODZINY_OTWARCIA, &w.PLATNOSC_OPIS})
      Stored(*t);
    const auto key = table.Klucz(i);
    Invariant(key.first == w.KOD_PUNKTU.value_or("") && key.second == w.ULICA.value_or(""), "the key");
    Invariant(keys.emplace(key.first, key.second).second, "a duplicate row");
    rows.push_back(w);
  }
  return rows;
}

}  // namespace paczki::fuzz
