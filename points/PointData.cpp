/*
 * Turns one parsed JSON point into a PointData record and throws BladDanychPunktow at the first
 * member whose value does not fit its field. Members are matched by name in one pass and converted
 * by the kind of field they fill; the address object goes through the same pass one level down. An
 * absent member leaves its field as the record was made, and an unknown name is passed over. The
 * place text grows with the nesting, so a failure names the path to the member.
 */
#include "points/PointData.h"

#include <cmath>
#include <iterator>
#include <limits>

#include "common/number.h"
#include "common/text.h"
#include "points/json.h"

namespace paczki::points {
namespace {

[[noreturn]] void Nieczytelny(std::string_view miejsce, std::string_view czlon, const char* oczekiwane) {
  throw BladDanychPunktow(
      kZlyTypCzlonu,
      "Punktu nie można odczytać: człon \"" + std::string(czlon) + "\" nie jest " + oczekiwane + ".",
      std::string(miejsce) + "." + std::string(czlon));
}

std::optional<std::string> Tekst(const JsonValue& v, std::string_view miejsce, std::string_view czlon) {
  if (v.IsObject() || v.IsArray()) Nieczytelny(miejsce, czlon, "tekstem");
  return ZwyklaWartosc(v);
}

bool TakNie(const JsonValue& v, std::string_view miejsce, std::string_view czlon) {
  if (v.IsBool()) return v.GetBool();
  if (v.IsInt64()) return v.GetInt64() != 0;
  // Reached only by integers above the int64 range, which cannot be zero.
  if (v.IsUint64()) return true;
  if (v.IsString()) {
    const std::string_view s = text::Trim(Napis(v));
    if (text::EqualsIgnoreCaseAscii(s, "true")) return true;
    if (text::EqualsIgnoreCaseAscii(s, "false")) return false;
  }
  // Null, a fraction such as 1.0 and a string such as "1" end here too, as no branch above returns
  // for them.
  Nieczytelny(miejsce, czlon, "wartością tak/nie");
}

std::int32_t Int32(const JsonValue& v, std::string_view miejsce, std::string_view czlon) {
  if (v.IsInt()) return v.GetInt();
  if (v.IsDouble()) {
    const double d = v.GetDouble();
    // A whole number written as a fraction passes: 3.0 gives 3, while 3.5 fails the first test.
    // The range is checked before the cast, which would be undefined for a double outside int32.
    if (std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(d);
  }
  if (v.IsString())
    if (const auto n = ParseInt32(Napis(v))) return *n;
  Nieczytelny(miejsce, czlon, "liczbą całkowitą z zakresu int32");
}

// Every member of `obiekt` whose name matches one of `nazwy` without regard to case goes to
// `wypelnij` with the index of that name; later members overwrite earlier ones.
template <std::size_t N, typename Wypelnij>
void PoNazwach(const JsonValue& obiekt, const std::string_view (&nazwy)[N], Wypelnij wypelnij) {
  for (const auto& m : obiekt.GetObject()) {
    const std::string_view nazwa = Napis(m.name);
    for (std::size_t i = 0; i < N; ++i)
      if (text::EqualsIgnoreCaseAscii(nazwa, nazwy[i])) {
        wypelnij(i, m.value, nazwa);
        break;
      }
  }
}

Address WczytajAddress(const JsonValue& v, const std::string& miejsce) {
  static const std::string_view nazwy[] = {"line1",        "street", "house_number", "postal_code",
                                           "country_code", "city",   "longitude",    "latitude"};
  Address a;
  // Runs parallel to `nazwy`: the index of a matched name picks the field, so both lists must keep
  // one order.
  std::optional<std::string>* pola[] = {&a.line1,        &a.street, &a.house_number, &a.postal_code,
                                        &a.country_code, &a.city,   &a.longitude,    &a.latitude};
  PoNazwach(v, nazwy, [&](std::size_t i, const JsonValue& wartosc, std::string_view nazwa) {
    *pola[i] = Tekst(wartosc, miejsce, nazwa);
  });
  return a;
}

}  // namespace

PointData WczytajPointData(const JsonValue& point, std::string_view miejsce) {
  if (!point.IsObject())
    throw BladDanychPunktow(kZlyTypCzlonu, "Punktu nie można odczytać: nie jest obiektem JSON.",
                            std::string(miejsce));
  // The text members, then the yes/no members, then distance and address.
  static const std::string_view nazwy[] = {
      "type",           "name",     "additional_info", "foreign_address_id", "option_cod", "option_send",
      "option_deliver", "distance", "address"};
  static constexpr std::optional<std::string> PointData::*teksty[] = {
      &PointData::type, &PointData::name, &PointData::additional_info, &PointData::foreign_address_id};
  static constexpr bool PointData::*takNie[] = {&PointData::option_cod, &PointData::option_send,
                                                &PointData::option_deliver};
  // With 4 texts and 3 yes/no members the bounds are 4 and 7: index 5 is takNie[1], option_send; 7
  // is distance and 8 the address. A new name must join its group in `nazwy` and in the matching
  // pointer array.
  constexpr std::size_t kTeksty = std::size(teksty), kTakNie = kTeksty + std::size(takNie);
  PointData p;
  PoNazwach(point, nazwy, [&](std::size_t i, const JsonValue& wartosc, std::string_view nazwa) {
    if (i < kTeksty) {
      p.*teksty[i] = Tekst(wartosc, miejsce, nazwa);
    } else if (i < kTakNie) {
      p.*takNie[i - kTeksty] = TakNie(wartosc, miejsce, nazwa);
    } else if (i == kTakNie) {
      p.distance = Int32(wartosc, miejsce, nazwa);
    } else if (wartosc.IsNull()) {
      // A null after an earlier address of the same point clears it; a repeated object replaces it
      // whole, without merging fields.
      p.address.reset();
    } else if (wartosc.IsObject()) {
      p.address = WczytajAddress(wartosc, std::string(miejsce) + "." + std::string(nazwa));
    } else {
      Nieczytelny(miejsce, nazwa, "obiektem");
    }
  });
  return p;
}

}  // namespace paczki::points
