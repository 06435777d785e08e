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
  for (const auto& w : paczki::fuzz::CheckTable(jp.Rows(), "SHIPX")) {
    using paczki::fuzz::AtMost;
    AtMost(w.KOD_PUNKTU, 20, "KOD_PUNKTU within 20");
    AtMost(w.TYP, 50, "TYP cut to 50");
    AtMost(w.NR_BUDYNKU, 40, "NR_BUDYNKU cut to 40");
    AtMost(w.DOSTEPNE_POBRANIE, 5, "DOSTEPNE_POBRANIE cut to 5");
    AtMost(w.STATUS, 50, "STATUS cut to 50");
    AtMost(w.OPIS_LOKALIZACJI, 300, "OPIS_LOKALIZACJI cut to 300");
    AtMost(w.OPIS_LOKALIZACJI2, 300, "OPIS_LOKALIZACJI2 cut to 300");
    AtMost(w.GODZINY_OTWARCIA, 50, "GODZINY_OTWARCIA cut to 50");
    AtMost(w.PLATNOSC_OPIS, 300, "PLATNOSC_OPIS cut to 300");
  }
  return 0;
}
