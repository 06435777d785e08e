#pragma once
// The JSON reader of the point refresh: RapidJSON's DOM. A refresh parses 100-200 MB of pages, so
// a document parses its text in place: it owns the buffer, strings of the tree point into it and
// nothing is copied twice. The helpers give the text forms the points table is written in.
#include <rapidjson/document.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "points/BladDanychPunktow.h"
#include "points/JsonValue.h"

namespace paczki::points {

// One parsed JSON text. Not movable: the tree points into the buffer it owns.
class JsonDocument {
 public:
  // Takes the text over and parses it in place. Throws BladDanychPunktow (kBladSkladniJson, the
  // byte offset as the place) when it is not one JSON value, trailing text and a raw NUL byte
  // included (JSON escapes it as \u0000, which a string may hold).
  explicit JsonDocument(std::string text);
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  const JsonValue& Root() const { return doc_; }

 private:
  std::string buffer_;
  rapidjson::Document doc_;
};

// A string value's characters (the value must be a string).
inline std::string_view Napis(const JsonValue& v) {
  return {v.GetString(), v.GetStringLength()};
}

// The text of a value: a string's characters, "" for null, "True"/"False", a number's decimal
// form (whole numbers of 64 bits as their digits, others as the shortest digits that read back the
// same double, without an exponent), an object's or array's compact JSON text.
std::string TekstJson(const JsonValue& v);

// A value read as a plain value: its text for a string, number or boolean; nothing for null.
// Objects and arrays are no plain values: nothing as well, so callers test IsObject/IsArray first.
std::optional<std::string> ZwyklaWartosc(const JsonValue& v);

// The member of that name (the last one when a name repeats, as a later member replaces an
// earlier one), or null when the object has none.
const JsonValue* Czlon(const JsonValue& object, std::string_view name);

}  // namespace paczki::points
