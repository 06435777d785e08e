#pragma once
// Small builders of ShipX items and apaczka texts, and a readable form of a table row.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db/Punkty.h"

namespace paczki::points::testing {

inline std::string Plik(const std::string& relative) {
  std::ifstream in(std::string(PACZKI_TEST_FIXTURES) + "/" + relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string Json(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

inline std::string Powtorz(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Members as raw JSON in order; a change replaces a member's value, adds it at the end, or
// removes it (kUsun). Names with a dot reach into "address_details".
inline constexpr const char* kUsun = "<usun>";
using Zmiany = std::vector<std::pair<std::string, std::string>>;

inline std::string ObiektJson(const Zmiany& members) {
  std::string out = "{";
  for (const auto& [k, v] : members) {
    if (out.size() > 1) out += ",";
    out += Json(k) + ":" + v;
  }
  return out + "}";
}

inline void Zastosuj(Zmiany& members, const std::string& name, const std::string& value) {
  for (auto it = members.begin(); it != members.end(); ++it)
    if (it->first == name) {
      if (value == kUsun)
        members.erase(it);
      else
        it->second = value;
      return;
    }
  if (value != kUsun) members.emplace_back(name, value);
}

// One ShipX item with the members the table reads and a few it ignores.
inline std::string Item(const Zmiany& zmiany = {}) {
  Zmiany top = {{"href", Json("https://example.invalid/v1/points/WAW01M")},
                {"name", Json("WAW01M")},
                {"type", R"(["parcel_locker"])"},
                {"status", Json("Operating")},
                {"location", R"({"longitude": 21.01, "latitude": 52.23})"},
                {"location_description", Json("Przy sklepie Żabka")},
                {"location_description_2", "null"},
                {"opening_hours", Json("24/7")},
                {"payment_available", "true"},
                {"payment_type", R"({"0": "Payments are not supported"})"}};
  Zmiany address = {{"city", Json("Warszawa")},     {"province", Json("mazowieckie")},
                    {"post_code", Json("00-001")},  {"street", Json("Marszałkowska")},
                    {"building_number", Json("1")}, {"flat_number", "null"}};
  for (const auto& [k, v] : zmiany) {
    if (k.rfind("address_details.", 0) == 0)
      Zastosuj(address, k.substr(16), v);
    else if (k != "address_details")
      Zastosuj(top, k, v);
  }
  std::string addressJson = ObiektJson(address);
  for (const auto& [k, v] : zmiany)
    if (k == "address_details") addressJson = v;
  if (addressJson != kUsun) top.insert(top.begin() + 6, {"address_details", addressJson});
  return ObiektJson(top);
}

// A row as sixteen texts, NULL for a column without value.
inline std::vector<std::string> Kolumny(const db::WierszPunktu& w) {
  auto t = [](const std::optional<std::string>& s) { return s ? *s : std::string("NULL"); };
  auto i = [](const std::optional<std::int32_t>& n) { return n ? std::to_string(*n) : std::string("NULL"); };
  return {i(w.ID_PACZKOMATU),    t(w.KOD_PUNKTU),       t(w.TYP),
          t(w.KOD_POCZTOWY),     t(w.WOJEWODZTWO),      t(w.ULICA),
          t(w.NR_BUDYNKU),       t(w.MIEJSCOWOSC),      t(w.DOSTEPNE_POBRANIE),
          t(w.STATUS),           t(w.OPIS_LOKALIZACJI), t(w.OPIS_LOKALIZACJI2),
          t(w.GODZINY_OTWARCIA), t(w.PLATNOSC_OPIS),    i(w.TYPY_PLATNOSCI),
          t(w.KOD_OPERATORA)};
}

}  // namespace paczki::points::testing
