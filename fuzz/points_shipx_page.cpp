// A ShipX page of points from the network: the page parsed in place, each item through the row
// builder as the client hands it over, and the whole text as one item through the text form.
// Every refusal must be a BladDanychPunktow; anything else, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "points/JsonParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  paczki::points::JsonParser jp("");
  try {
    jp.AddRow(text);
  } catch (const paczki::points::BladDanychPunktow&) {
  }
  try {
    const paczki::points::JsonDocument page{std::string(text)};
    const paczki::points::JsonValue* items =
        page.Root().IsObject() ? paczki::points::Czlon(page.Root(), "items") : nullptr;
    if (items && items->IsArray())
      for (const auto& item : items->GetArray()) {
        try {
          jp.AddRow(item);
        } catch (const paczki::points::BladDanychPunktow&) {
        }
      }
  } catch (const paczki::points::BladDanychPunktow&) {
  }
  return 0;
}
