// A ShipX page from the network as the client reads it (CzytajStrone: read as it arrives, each item
// through the row builder), and the whole text as one item through the text form. The page is read
// twice, whole and in pieces of a size its first byte chooses, and both must give the same rows or
// the same refusal, and a refused page no rows. Every refusal must be a BladDanychPunktow; anything
// else, or a crash, is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/points_invariants.h"
#include "points/JsonParser.h"
#include "points/RestRequester.h"

namespace {

// The page's rows (each as its columns' texts) or its refusal.
std::string Read(const std::string& text, std::size_t piece) {
  paczki::points::JsonParser jp("");
  std::size_t at = 0;
  const paczki::points::CzesciTekstu pieces = [&] {
    const std::string_view next = std::string_view(text).substr(at, piece);
    at += next.size();
    return next;
  };
  std::string out;
  try {
    out = std::to_string(paczki::points::CzytajStrone(
                             pieces, [] {}, 200, "strona 1", jp, 1000)
                             .total_pages);
  } catch (const paczki::points::BladDanychPunktow& e) {
    paczki::fuzz::Invariant(jp.Rows().empty(), "a refused page left rows");
    return e.Diagnostyka();
  }
  for (const auto& w : paczki::fuzz::CheckTable(jp.Rows(), paczki::points::ZrodloWiersza::ShipX, "SHIPX"))
    paczki::fuzz::AtMost(w.KOD_PUNKTU, paczki::points::kNajdluzszaNazwaShipX, "KOD_PUNKTU within 20");
  for (std::size_t r = 0; r < jp.Rows().size(); ++r)
    for (std::size_t k = 0; k < paczki::points::kKolumnyPunktow; ++k) {
      const auto cell = jp.Rows().CzytajKomorke(r, k);
      if (const auto* s = std::get_if<std::string_view>(&cell))
        out.append("|").append(*s);
      else if (const auto* i = std::get_if<std::int32_t>(&cell))
        out.append("|#").append(std::to_string(*i));
      else
        out.append("|-");
    }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  paczki::points::JsonParser jp("");
  try {
    jp.AddRow(text);
  } catch (const paczki::points::BladDanychPunktow&) {
  }
  paczki::fuzz::CheckTable(jp.Rows(), paczki::points::ZrodloWiersza::ShipX, "SHIPX");
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 61;
  paczki::fuzz::Invariant(Read(text, text.size() + 1) == Read(text, piece),
                          "the page in pieces reads otherwise");
  return 0;
}
