#pragma once
// Small builders of ShipX items and apaczka texts, and a readable form of a table row.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "points/TabelaPunktow.h"

namespace paczki::points::testing {

inline std::string Fixture(const std::string& relative) {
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

inline std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Changes of a point: a member's new value as raw JSON, or kRemove to remove it. A name with a
// dot reaches into the object member before the dot ("address_details.street").
inline constexpr const char* kRemove = "<remove>";
using Changes = std::vector<std::pair<std::string, std::string>>;

// `base` with the changes: a changed member keeps its place, a new one comes last.
inline std::string Changed(const std::string& base, const Changes& changes) {
  rapidjson::Document d;
  d.Parse(base.data(), base.size());
  EXPECT_TRUE(d.IsObject()) << base;
  auto& alloc = d.GetAllocator();
  for (const auto& [name, value] : changes) {
    rapidjson::Value* object = &d;
    std::string member = name;
    if (const auto dot = name.find('.'); dot != std::string::npos) {
      auto it = d.FindMember(name.substr(0, dot).c_str());
      EXPECT_TRUE(it != d.MemberEnd() && it->value.IsObject()) << name;
      object = &it->value;
      member = name.substr(dot + 1);
    }
    const rapidjson::Value key(member.data(), static_cast<rapidjson::SizeType>(member.size()), alloc);
    auto it = object->FindMember(key);
    if (value == kRemove) {
      if (it != object->MemberEnd()) object->EraseMember(it);
      continue;
    }
    rapidjson::Document v;
    v.Parse(value.data(), value.size());
    EXPECT_FALSE(v.HasParseError()) << value;
    rapidjson::Value copy(v, alloc);
    if (it != object->MemberEnd())
      it->value = copy;
    else
      object->AddMember(rapidjson::Value(key, alloc), copy, alloc);
  }
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  d.Accept(writer);
  return std::string(out.GetString(), out.GetSize());
}

// A small ShipX item with the members the table reads and a few it ignores.
inline const std::string kSmallPoint =
    R"({"href": "https://example.invalid/v1/points/WAW01M", "name": "WAW01M",
  "type": ["parcel_locker"], "status": "Operating", "location": {"longitude": 21.01, "latitude": 52.23},
  "location_description": "Przy sklepie Żabka", "location_description_2": null,
  "address_details": {"city": "Warszawa", "province": "mazowieckie", "post_code": "00-001",
                      "street": "Marszałkowska", "building_number": "1", "flat_number": null},
  "opening_hours": "24/7", "payment_available": true, "payment_type": {"0": "Payments are not supported"}})";

inline std::string Item(const Changes& changes = {}) {
  return Changed(kSmallPoint, changes);
}

// The rows of a table as plain values.
inline std::vector<WierszPunktu> AllRows(const TabelaPunktow& t) {
  std::vector<WierszPunktu> out;
  for (std::size_t i = 0; i < t.size(); ++i) out.push_back(t.Wiersz(i));
  return out;
}

// A row as sixteen texts in the table's order, NULL for a column without value.
inline std::vector<std::string> ColumnTexts(const WierszPunktu& w) {
  std::vector<std::string> out;
  for (const auto& k : Komorki(w).komorki) {
    if (const auto* s = std::get_if<std::string_view>(&k))
      out.emplace_back(*s);
    else if (const auto* i = std::get_if<std::int32_t>(&k))
      out.push_back(std::to_string(*i));
    else
      out.push_back("NULL");
  }
  return out;
}
// The text of one column as ColumnTexts gives it.
inline std::string ColumnText(const WierszPunktu& w, Kolumna k) {
  return ColumnTexts(w)[Numer(k)];
}

}  // namespace paczki::points::testing
