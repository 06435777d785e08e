// A ShipX page of points from the network as the client reads it (CzytajStrone: parsed in place,
// each item through the row builder), and the whole text as one item through the text form.
// Every refusal must be a BladDanychPunktow; anything else, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/points_invariants.h"
#include "points/JsonParser.h"
#include "points/RestRequester.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  paczki::points::JsonParser jp("");
  try {
    jp.AddRow(text);
  } catch (const paczki::points::BladDanychPunktow&) {
  }
  try {
    // The client's own reading of a page: total_pages, then every item through the row builder.
    paczki::points::CzytajStrone(text, 200, "strona 1", jp);
  } catch (const paczki::points::BladDanychPunktow&) {
  }
  for (const auto& w : paczki::fuzz::CheckTable(jp.Rows(), paczki::points::ZrodloWiersza::ShipX, "SHIPX"))
    paczki::fuzz::AtMost(w.KOD_PUNKTU, paczki::points::kNajdluzszaNazwaShipX, "KOD_PUNKTU within 20");
  return 0;
}
