// The apaczka points text that the database hands over: every point read into its record and
// through the row builder. Every refusal must be a BladDanychPunktow.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/points_invariants.h"
#include "points/Apaczka.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  paczki::points::JsonParser jp("");
  try {
    paczki::points::WczytajPunktyApaczka(std::string(reinterpret_cast<const char*>(data), size), jp);
  } catch (const paczki::points::BladDanychPunktow&) {
  }
  paczki::fuzz::CheckTable(jp.Rows(), paczki::points::ZrodloWiersza::Apaczka, "APACZKA");
  return 0;
}
