#include "points/Apaczka.h"
#include "points/json.h"

namespace paczki::points {
namespace {

[[noreturn]] void Brak(const std::string& czego, const std::string& miejsce) {
  throw BladDanychPunktow(kBrakCzlonu, "W punktach apaczka brak " + czego + ".", miejsce);
}

}  // namespace

void WczytajPunktyApaczka(const std::string& punkty, JsonParser& jp) {
  if (punkty.empty()) return;
  const DokumentJson doc{std::string(punkty)};
  const JsonValue& root = doc.Korzen();
  if (!root.IsObject())
    throw BladDanychPunktow(kZlyTypCzlonu, "Punkty apaczka nie są obiektem JSON.", "punkty");
  const JsonValue* response = Czlon(root, "response");
  if (!response) Brak("członu \"response\"", "response");
  if (!response->IsObject() || response->MemberCount() == 0)
    throw BladDanychPunktow(kZlyTypCzlonu, "Człon \"response\" punktów apaczka nie jest obiektem z członami.",
                            "response");

  const auto& first = *response->MemberBegin();
  const JsonValue& kolekcja = first.value;
  const std::string miejsceKolekcji = "response." + std::string(Napis(first.name));
  if (kolekcja.IsArray() && !kolekcja.Empty())
    throw BladDanychPunktow(kZlyTypCzlonu, "Punkty apaczka podano jako tablicę, a nie obiekt punktów.",
                            miejsceKolekcji);
  if (!kolekcja.IsObject()) return;

  for (const auto& m : kolekcja.GetObject()) {
    const std::string miejsce = miejsceKolekcji + "." + std::string(Napis(m.name));
    const PointData p = WczytajPointData(m.value, miejsce);
    if (!p.foreign_address_id) Brak("członu \"foreign_address_id\"", miejsce);
    if (!p.address) Brak("członu \"address\"", miejsce);
    if (!p.address->street) Brak("członu \"street\" adresu", miejsce + ".address");
    if (!p.address->city) Brak("członu \"city\" adresu", miejsce + ".address");
    jp.AddRowApaczka(p);
  }
}

}  // namespace paczki::points
