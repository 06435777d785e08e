#include "points/JsonParser.h"

#include <algorithm>
#include <utility>

#include "common/number.h"
#include "common/text.h"
#include "points/json.h"

namespace paczki::points {
namespace {

using db::WierszPunktu;

// The longest name that still gives a row; a longer one drops the point without a message.
constexpr std::size_t kNajdluzszaNazwa = 20;

// The text cut to `n` UTF-16 units, in its own buffer when it is no longer: a text of at most `n`
// bytes has at most `n` units, so most texts pass without a count and without a copy.
std::string Przytnij(std::string s, std::size_t n) {
  if (s.size() <= n) return s;
  return text::CutToUtf16Units(s, n);
}

// The members of `object` with the given names, exact and case-sensitive; the last of a repeated
// name wins, as it replaces the earlier one. One pass over the members, however many they are.
template <std::size_t N>
void Zbierz(const JsonValue& object, const std::string_view (&names)[N], const JsonValue* (&out)[N]) {
  for (auto& p : out) p = nullptr;
  for (const auto& m : object.GetObject()) {
    const std::string_view name = Napis(m.name);
    for (std::size_t i = 0; i < N; ++i)
      if (name == names[i]) {
        out[i] = &m.value;
        break;
      }
  }
}

// Where in the point a failure arose, with the point's name when it has a readable one.
class MiejscePunktu {
 public:
  explicit MiejscePunktu(const JsonValue* name) {
    if (name && name->IsString()) punkt_ = "punkt \"" + std::string(Napis(*name)) + "\"";
  }
  std::string Czlon(std::string_view czlon) const {
    return punkt_.empty() ? std::string(czlon) : punkt_ + ", " + std::string(czlon);
  }
  [[noreturn]] void Brak(std::string_view czlon) const {
    throw BladDanychPunktow(kBrakCzlonu, "W punkcie ShipX brak członu \"" + std::string(czlon) + "\".",
                            Czlon(czlon));
  }
  [[noreturn]] void ZlyTyp(std::string_view czlon, std::string_view oczekiwane) const {
    throw BladDanychPunktow(
        kZlyTypCzlonu, "Człon \"" + std::string(czlon) + "\" punktu ShipX " + std::string(oczekiwane) + ".",
        Czlon(czlon));
  }

 private:
  std::string punkt_;
};

// An entry of "type", "building_number" or "flat_number": a plain value, never an object or array.
std::optional<std::string> Zwykla(const JsonValue* v, const MiejscePunktu& gdzie, std::string_view czlon) {
  if (!v) return std::nullopt;
  if (v->IsObject() || v->IsArray()) gdzie.ZlyTyp(czlon, "nie jest zwykłą wartością");
  return ZwyklaWartosc(*v);
}

// Each entry as a plain value (null as ""), joined by ", "; no value without entries.
std::optional<std::string> ReturnTypes(const JsonValue& type, const MiejscePunktu& gdzie) {
  if (type.IsNull()) return std::nullopt;
  if (!type.IsArray()) return Zwykla(&type, gdzie, "type");
  std::string out;
  for (const auto& entry : type.GetArray()) {
    out += Zwykla(&entry, gdzie, "type").value_or("");
    out += ", ";
  }
  if (out.empty()) return std::nullopt;
  out.resize(out.size() - 2);
  return out;
}

std::string ReturnBuldingNumber(const std::optional<std::string>& building_number,
                                const std::optional<std::string>& flat_number) {
  std::string out = building_number.value_or("");
  if (flat_number && !flat_number->empty()) out += "/" + *flat_number;
  return Przytnij(std::move(out), 40);
}

struct Platnosc {
  std::int32_t payKey = 1;
  std::string payVal;
};

// Every member in the order of the text: its name as a decimal int32, its value's text; the last
// member decides both.
void SetPaymentDetails(const JsonValue& map, Platnosc& p, const MiejscePunktu& gdzie) {
  for (const auto& m : map.GetObject()) {
    if (m.value.IsObject() || m.value.IsArray())
      gdzie.ZlyTyp("payment_type", "nie jest obiektem JSON zwykłych wartości");
    const auto key = ParseInt32(Napis(m.name));
    if (!key)
      throw BladDanychPunktow(kZlyTypCzlonu,
                              "Nazwa \"" + std::string(Napis(m.name)) +
                                  "\" w członie \"payment_type\" punktu ShipX nie jest liczbą całkowitą.",
                              gdzie.Czlon("payment_type"));
    p.payKey = *key;
    p.payVal = TekstJson(m.value);
  }
}

// The text of "payment_type" read as a map of texts: an object as it stands (its text read again
// would give the same members in the same order), a string's characters parsed, null or "" no map.
Platnosc Platnosci(const JsonValue& payment_type, const MiejscePunktu& gdzie) {
  Platnosc p;
  if (payment_type.IsObject()) {
    SetPaymentDetails(payment_type, p, gdzie);
  } else if (payment_type.IsString() && payment_type.GetStringLength() > 0) {
    std::optional<JsonDocument> map;
    try {
      map.emplace(std::string(Napis(payment_type)));
    } catch (const BladDanychPunktow&) {
      gdzie.ZlyTyp("payment_type", "nie jest obiektem JSON zwykłych wartości");
    }
    if (!map->Root().IsObject()) gdzie.ZlyTyp("payment_type", "nie jest obiektem JSON zwykłych wartości");
    SetPaymentDetails(map->Root(), p, gdzie);
  } else if (!payment_type.IsNull() && !payment_type.IsString()) {
    gdzie.ZlyTyp("payment_type", "nie jest obiektem JSON zwykłych wartości");
  }
  return p;
}

}  // namespace

JsonParser::JsonParser(db::PolaczeniaWywolania& polaczenia) : connection_(&polaczenia) {}

JsonParser::JsonParser(std::string connection)
    : wlasnePolaczenia_(std::make_unique<db::PolaczeniaWywolania>(connection)),
      connection_(wlasnePolaczenia_.get()) {}

void JsonParser::AddRow(const std::string& json) {
  const JsonDocument doc{std::string(json)};
  AddRow(doc.Root());
}

void JsonParser::AddRow(const JsonValue& point) {
  if (!point.IsObject())
    throw BladDanychPunktow(kZlyTypCzlonu, "Punkt ShipX nie jest obiektem JSON.", "punkt");

  enum { kName, kType, kAddress, kPaymentAvailable, kStatus, kOpis, kOpis2, kGodziny, kPaymentType, kIle };
  static const std::string_view names[kIle] = {"name",
                                               "type",
                                               "address_details",
                                               "payment_available",
                                               "status",
                                               "location_description",
                                               "location_description_2",
                                               "opening_hours",
                                               "payment_type"};
  const JsonValue* m[kIle];
  Zbierz(point, names, m);
  const MiejscePunktu gdzie(m[kName]);
  if (!m[kName]) gdzie.Brak(names[kName]);
  // A name too long for a row drops the point before anything else of it is read.
  std::string name = TekstJson(*m[kName]);
  if (text::Utf16Length(name) > kNajdluzszaNazwa) return;
  for (int i = 0; i < kIle; ++i)
    if (!m[i]) gdzie.Brak(names[i]);
  if (!m[kAddress]->IsObject()) gdzie.ZlyTyp("address_details", "nie jest obiektem");

  enum { kPostCode, kProvince, kStreet, kCity, kBuilding, kFlat, kIleAdresu };
  static const std::string_view adres[kIleAdresu] = {"post_code", "province",        "street",
                                                     "city",      "building_number", "flat_number"};
  const JsonValue* a[kIleAdresu];
  Zbierz(*m[kAddress], adres, a);
  for (int i = kPostCode; i <= kCity; ++i)
    if (!a[i]) gdzie.Brak("address_details." + std::string(adres[i]));

  Platnosc platnosc = Platnosci(*m[kPaymentType], gdzie);

  WierszPunktu w;
  w.ID_PACZKOMATU = 1;
  w.KOD_PUNKTU = std::move(name);
  if (auto typ = ReturnTypes(*m[kType], gdzie)) w.TYP = Przytnij(std::move(*typ), 50);
  w.KOD_POCZTOWY = TekstJson(*a[kPostCode]);
  w.WOJEWODZTWO = TekstJson(*a[kProvince]);
  w.ULICA = Przytnij(TekstJson(*a[kStreet]), 100);
  w.NR_BUDYNKU = ReturnBuldingNumber(Zwykla(a[kBuilding], gdzie, "address_details.building_number"),
                                     Zwykla(a[kFlat], gdzie, "address_details.flat_number"));
  w.MIEJSCOWOSC = Przytnij(TekstJson(*a[kCity]), 50);
  w.DOSTEPNE_POBRANIE = Przytnij(TekstJson(*m[kPaymentAvailable]), 5);
  w.STATUS = Przytnij(TekstJson(*m[kStatus]), 50);
  w.OPIS_LOKALIZACJI = Przytnij(TekstJson(*m[kOpis]), 300);
  w.OPIS_LOKALIZACJI2 = Przytnij(TekstJson(*m[kOpis2]), 300);
  w.GODZINY_OTWARCIA = Przytnij(TekstJson(*m[kGodziny]), 50);
  w.PLATNOSC_OPIS = Przytnij(std::move(platnosc.payVal), 300);
  w.TYPY_PLATNOSCI = platnosc.payKey;
  w.KOD_OPERATORA = "SHIPX";
  Dodaj(std::move(w));
}

void JsonParser::AddRowApaczka(const PointData& point) {
  const Address empty;
  const Address& a = point.address ? *point.address : empty;
  WierszPunktu w;
  w.ID_PACZKOMATU = 1;
  w.KOD_PUNKTU = point.foreign_address_id;
  w.TYP = point.type;
  w.KOD_POCZTOWY = a.postal_code;
  w.WOJEWODZTWO = "";
  if (a.street) w.ULICA = Przytnij(*a.street, 100);
  w.NR_BUDYNKU = a.house_number;
  if (a.city) w.MIEJSCOWOSC = Przytnij(*a.city, 50);
  w.DOSTEPNE_POBRANIE = point.option_deliver ? "True" : "False";
  w.STATUS = "";
  w.OPIS_LOKALIZACJI = point.name;
  w.OPIS_LOKALIZACJI2 = "";
  w.GODZINY_OTWARCIA = "";
  w.PLATNOSC_OPIS = "";
  w.TYPY_PLATNOSCI = 0;
  w.KOD_OPERATORA = "APACZKA";
  Dodaj(std::move(w));
}

void JsonParser::Zarezerwuj(std::size_t wierszy) noexcept {
  // Four times the largest list planned for; the table grows past it as it would without a hint.
  constexpr std::size_t kNajwiecej = 400000;
  try {
    table_.reserve(table_.size() + std::min(wierszy, kNajwiecej));
  } catch (...) {  // std::bad_alloc or std::length_error: the table grows as rows come
  }
}

void JsonParser::Dodaj(WierszPunktu&& wiersz) {
  table_.push_back(std::move(wiersz));
  bool pierwszy = false;
  try {
    pierwszy = indeks_.DodajJesliPierwszy(table_, static_cast<std::uint32_t>(table_.size() - 1));
  } catch (...) {  // the index could not grow: the row must not stay unindexed
    table_.pop_back();
    throw;
  }
  if (!pierwszy) table_.pop_back();
}

std::int32_t JsonParser::InsertIntoDB(const std::string& kod_operatora) {
  return db::ZastapPunktyOperatora(*connection_, kod_operatora, table_);
}

std::int32_t JsonParser::InsertIntoDBLubWyjatek(const std::string& kod_operatora) {
  return db::ZastapPunktyOperatoraLubWyjatek(*connection_, kod_operatora, table_);
}

bool JsonParser::DeleteCurrentPoints(const std::string& kod_operatora) {
  return db::UsunPunktyOperatora(*connection_, kod_operatora);
}

}  // namespace paczki::points
