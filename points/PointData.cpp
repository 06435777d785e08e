/*
 * Turns one parsed JSON point object into a PointData record, or throws BladDanychPunktow naming
 * the member that does not fit. WczytajPointData walks the object's members through PoNazwach,
 * which finds each name's index in a table, and that index picks both the field and the converter
 * (Tekst, TakNie, Int32 or WczytajAddress). Nothing is shared between calls, and a failure leaves
 * no half-filled record behind, since the record is returned only at the end.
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

// The place is joined as "miejsce.czlon", so a nested address member reads as a dotted path down
// to it.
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
  // Only numbers above the int64 range get here, and those cannot be 0.
  if (v.IsUint64()) return true;
  if (v.IsString()) {
    const std::string_view s = text::Trim(Napis(v));
    if (text::EqualsIgnoreCaseAscii(s, "true")) return true;
    if (text::EqualsIgnoreCaseAscii(s, "false")) return false;
  }
  Nieczytelny(miejsce, czlon, "wartością tak/nie");
}

std::int32_t Int32(const JsonValue& v, std::string_view miejsce, std::string_view czlon) {
  if (v.IsInt()) return v.GetInt();
  if (v.IsDouble()) {
    const double d = v.GetDouble();
    // The range is tested before the cast because converting an out-of-range double to an integer
    // is undefined. So 12.0 gives 12, while 12.5 and 3000000000.0 fall through to the failure.
    if (std::trunc(d) == d && d >= std::numeric_limits<std::int32_t>::min() &&
        d <= std::numeric_limits<std::int32_t>::max())
      return static_cast<std::int32_t>(d);
  }
  if (v.IsString())
    if (const auto n = ParseInt32(Napis(v))) return *n;
  Nieczytelny(miejsce, czlon, "liczbą całkowitą z zakresu int32");
}

// Every member of `object` whose name matches one of `names` without regard to case goes to
// `fill` with the index of that name; later members overwrite earlier ones.
template <std::size_t N, typename Fill>
void PoNazwach(const JsonValue& object, const std::string_view (&names)[N], Fill fill) {
  for (const auto& m : object.GetObject()) {
    const std::string_view name = Napis(m.name);
    for (std::size_t i = 0; i < N; ++i)
      if (text::EqualsIgnoreCaseAscii(name, names[i])) {
        // `fill` gets the name as the JSON spells it, so a failure quotes the sender's own
        // spelling.
        fill(i, m.value, name);
        break;
      }
  }
}

Address WczytajAddress(const JsonValue& v, const std::string& miejsce) {
  static const std::string_view names[] = {"line1",        "street", "house_number", "postal_code",
                                           "country_code", "city",   "longitude",    "latitude"};
  Address a;
  // Runs parallel to `names`: entry i is the field for name i, so both lists must change together.
  std::optional<std::string>* pola[] = {&a.line1,        &a.street, &a.house_number, &a.postal_code,
                                        &a.country_code, &a.city,   &a.longitude,    &a.latitude};
  PoNazwach(v, names, [&](std::size_t i, const JsonValue& value, std::string_view name) {
    *pola[i] = Tekst(value, miejsce, name);
  });
  return a;
}

}  // namespace

PointData WczytajPointData(const JsonValue& point, std::string_view miejsce) {
  if (!point.IsObject())
    throw BladDanychPunktow(kZlyTypCzlonu, "Punktu nie można odczytać: nie jest obiektem JSON.",
                            std::string(miejsce));
  // The text members, then the yes/no members, then distance and address.
  static const std::string_view names[] = {
      "type",           "name",     "additional_info", "foreign_address_id", "option_cod", "option_send",
      "option_deliver", "distance", "address"};
  // The order of these two tables must follow the order of `names`, because the index found there
  // is used directly.
  static constexpr std::optional<std::string> PointData::*teksty[] = {
      &PointData::type, &PointData::name, &PointData::additional_info, &PointData::foreign_address_id};
  static constexpr bool PointData::*takNie[] = {&PointData::option_cod, &PointData::option_send,
                                                &PointData::option_deliver};
  // Here kTeksty is 4 and kTakNie is 7: indexes 0-3 are texts, 4-6 yes/no, 7 distance and 8
  // address. "option_send" has index 5, so it takes takNie[5 - 4].
  constexpr std::size_t kTeksty = std::size(teksty), kTakNie = kTeksty + std::size(takNie);
  PointData p;
  PoNazwach(point, names, [&](std::size_t i, const JsonValue& value, std::string_view name) {
    if (i < kTeksty) {
      p.*teksty[i] = Tekst(value, miejsce, name);
    } else if (i < kTakNie) {
      p.*takNie[i - kTeksty] = TakNie(value, miejsce, name);
    } else if (i == kTakNie) {
      p.distance = Int32(value, miejsce, name);
    } else if (value.IsNull()) {
      // A later null also drops an address read from an earlier member of the same name.
      p.address.reset();
    } else if (value.IsObject()) {
      p.address = WczytajAddress(value, std::string(miejsce) + "." + std::string(name));
    } else {
      Nieczytelny(miejsce, name, "obiektem");
    }
  });
  return p;
}

}  // namespace paczki::points
