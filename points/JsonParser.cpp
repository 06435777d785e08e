#include "points/JsonParser.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <variant>

#include "common/number.h"
#include "common/scope_exit.h"
#include "common/text.h"
#include "platform/normalization.h"
#include "platform/trace.h"
#include "points/json.h"

namespace paczki::points {
namespace {

// The text as a row stores it: each NUL (an escaped \u0000) as "?", as the code page stores the
// characters it lacks, and the whole in normalization form C, so that a letter sent with its accents
// apart ("z" and U+0307) is the one character code page 1250 holds and a cut counts it once
// (malformed UTF-8 is made U+FFFD first, as the load takes it). Nothing when the text is stored as it
// stands, as nearly every one is. A NUL is looked for only where one can be (`mozeNul`): a string of
// a point that held no escaped NUL has none.
std::optional<std::string> DoZapisu(std::string_view s, bool mozeNul) {
  const bool nul = mozeNul && std::memchr(s.data(), 0, s.size()) != nullptr;
  const bool zlozony = text::PlainlyComposed(s);
  if (!nul && zlozony) return std::nullopt;
  std::string out(s);
  if (nul) std::replace(out.begin(), out.end(), '\0', '?');
  if (!zlozony) out = platform::NormalizeNfc(text::Utf16ToUtf8(text::Utf8ToUtf16(out)));
  return out;
}

// The text of a member for a row's cell, as the row stores it (DoZapisu): a string of the page where
// it lies (most are), any other text made once and kept here; the row copies it into the table.
// `mozeNul`: whether a string of the point may hold a NUL; a text made here always may.
class TekstDoKomorki {
 public:
  TekstDoKomorki() = default;
  TekstDoKomorki(const JsonValue& v, bool mozeNul) {
    if (v.IsString())
      Widzi(Napis(v), mozeNul);
    else
      Bierze(TekstJson(v));
  }
  TekstDoKomorki(const TekstDoKomorki&) = delete;
  TekstDoKomorki& operator=(const TekstDoKomorki&) = delete;

  void Widzi(std::string_view s, bool mozeNul = true) {
    if (auto gotowy = DoZapisu(s, mozeNul)) {
      wlasny_ = std::move(*gotowy);
      widok_ = wlasny_;
    } else {
      widok_ = s;
    }
  }
  void Bierze(std::string s) {
    if (auto gotowy = DoZapisu(s, true)) s = std::move(*gotowy);
    wlasny_ = std::move(s);
    widok_ = wlasny_;
  }
  std::string_view Widok() const { return widok_; }

 private:
  std::string wlasny_;
  std::string_view widok_;
};

// The members of `obiekt` with the given names, exact and case-sensitive; the last of a repeated
// name wins, as it replaces the earlier one. One pass over the members, however many they are.
template <std::size_t N>
void Zbierz(const JsonValue& obiekt, const std::string_view (&nazwy)[N], const JsonValue* (&out)[N]) {
  for (auto& p : out) p = nullptr;
  for (const auto& m : obiekt.GetObject()) {
    const std::string_view name = Napis(m.name);
    for (std::size_t i = 0; i < N; ++i)
      if (TaSamaNazwa(name, nazwy[i])) {
        out[i] = &m.value;
        break;
      }
  }
}

// Where in the point a failure arose, with the point's name when it has a readable one.
class MiejscePunktu {
 public:
  // The point's name is read only when a failure names the place.
  explicit MiejscePunktu(const JsonValue* name) : name_(name && name->IsString() ? name : nullptr) {}
  std::string Czlon(std::string_view czlon) const {
    if (!name_) return std::string(czlon);
    return "punkt \"" + std::string(Napis(*name_)) + "\", " + std::string(czlon);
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
  const JsonValue* name_;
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
  for (const auto& wpis : type.GetArray()) {
    out += Zwykla(&wpis, gdzie, "type").value_or("");
    out += ", ";
  }
  if (out.empty()) return std::nullopt;
  out.resize(out.size() - 2);
  return out;
}

// Cut to 40 with the row (TabelaPunktow.h).
std::string ReturnBuldingNumber(const std::optional<std::string>& building_number,
                                const std::optional<std::string>& flat_number) {
  std::string out = building_number.value_or("");
  if (flat_number && !flat_number->empty()) out += "/" + *flat_number;
  return out;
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
    // An escaped NUL of the outer text is a raw one in this: "?", as the row would store it.
    std::string tekst(Napis(payment_type));
    std::replace(tekst.begin(), tekst.end(), '\0', '?');
    std::optional<DokumentJson> map;
    try {
      map.emplace(std::move(tekst));
    } catch (const BladDanychPunktow&) {
      gdzie.ZlyTyp("payment_type", "nie jest obiektem JSON zwykłych wartości");
    }
    if (!map->Korzen().IsObject()) gdzie.ZlyTyp("payment_type", "nie jest obiektem JSON zwykłych wartości");
    SetPaymentDetails(map->Korzen(), p, gdzie);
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
  const DokumentJson doc{std::string(json)};
  AddRow(doc.Korzen());
}

void JsonParser::AddRow(const JsonValue& point, bool mozeNul) {
  if (!point.IsObject())
    throw BladDanychPunktow(kZlyTypCzlonu, "Punkt ShipX nie jest obiektem JSON.", "punkt");

  enum { kName, kType, kAddress, kPaymentAvailable, kStatus, kOpis, kOpis2, kGodziny, kPaymentType, kIle };
  const auto& nazwy = kCzlonyPunktuShipX;
  static_assert(std::size(kCzlonyPunktuShipX) == kIle);
  const JsonValue* m[kIle];
  Zbierz(point, nazwy, m);
  const MiejscePunktu gdzie(m[kName]);
  if (!m[kName]) gdzie.Brak(nazwy[kName]);
  // A name too long for a row drops the point before anything else of it is read.
  const TekstDoKomorki name(*m[kName], mozeNul);
  if (text::Utf16Length(name.Widok()) > kNajdluzszaNazwaShipX) return;
  for (int i = 0; i < kIle; ++i)
    if (!m[i]) gdzie.Brak(nazwy[i]);
  if (!m[kAddress]->IsObject()) gdzie.ZlyTyp("address_details", "nie jest obiektem");

  enum { kPostCode, kProvince, kStreet, kCity, kBuilding, kFlat, kIleAdresu };
  static const std::string_view adres[kIleAdresu] = {"post_code", "province",        "street",
                                                     "city",      "building_number", "flat_number"};
  const JsonValue* a[kIleAdresu];
  Zbierz(*m[kAddress], adres, a);
  for (int i = kPostCode; i <= kCity; ++i)
    if (!a[i]) gdzie.Brak("address_details." + std::string(adres[i]));

  TekstDoKomorki payVal;
  const std::int32_t payKey = [&] {
    Platnosc p = Platnosci(*m[kPaymentType], gdzie);
    payVal.Bierze(std::move(p.payVal));
    return p.payKey;
  }();
  TekstDoKomorki typy;
  const bool saTypy = [&] {
    std::optional<std::string> t = ReturnTypes(*m[kType], gdzie);
    if (t) typy.Bierze(std::move(*t));
    return t.has_value();
  }();
  TekstDoKomorki nr;
  nr.Bierze(ReturnBuldingNumber(Zwykla(a[kBuilding], gdzie, "address_details.building_number"),
                                Zwykla(a[kFlat], gdzie, "address_details.flat_number")));
  const TekstDoKomorki poczta(*a[kPostCode], mozeNul), wojewodztwo(*a[kProvince], mozeNul),
      ulica(*a[kStreet], mozeNul), miasto(*a[kCity], mozeNul), pobranie(*m[kPaymentAvailable], mozeNul),
      status(*m[kStatus], mozeNul), opis(*m[kOpis], mozeNul), opis2(*m[kOpis2], mozeNul),
      godziny(*m[kGodziny], mozeNul);

  KomorkiPunktu w;
  w[Kolumna::ID_PACZKOMATU] = 1;
  w[Kolumna::KOD_PUNKTU] = name.Widok();
  if (saTypy) w[Kolumna::TYP] = typy.Widok();
  w[Kolumna::KOD_POCZTOWY] = poczta.Widok();
  w[Kolumna::WOJEWODZTWO] = wojewodztwo.Widok();
  w[Kolumna::ULICA] = ulica.Widok();
  w[Kolumna::NR_BUDYNKU] = nr.Widok();
  w[Kolumna::MIEJSCOWOSC] = miasto.Widok();
  w[Kolumna::DOSTEPNE_POBRANIE] = pobranie.Widok();
  w[Kolumna::STATUS] = status.Widok();
  w[Kolumna::OPIS_LOKALIZACJI] = opis.Widok();
  w[Kolumna::OPIS_LOKALIZACJI2] = opis2.Widok();
  w[Kolumna::GODZINY_OTWARCIA] = godziny.Widok();
  w[Kolumna::PLATNOSC_OPIS] = payVal.Widok();
  w[Kolumna::TYPY_PLATNOSCI] = payKey;
  w[Kolumna::KOD_OPERATORA] = std::string_view("SHIPX");
  Dodaj(w, ZrodloWiersza::ShipX);
}

void JsonParser::AddRowApaczka(const PointData& point) {
  const Address pusty;
  const Address& a = point.address ? *point.address : pusty;
  // A text member without text gives a column without value.
  const std::pair<Kolumna, const std::optional<std::string>*> zrodla[] = {
      {Kolumna::KOD_PUNKTU, &point.foreign_address_id}, {Kolumna::TYP, &point.type},
      {Kolumna::KOD_POCZTOWY, &a.postal_code},          {Kolumna::ULICA, &a.street},
      {Kolumna::NR_BUDYNKU, &a.house_number},           {Kolumna::MIEJSCOWOSC, &a.city},
      {Kolumna::OPIS_LOKALIZACJI, &point.name},
  };
  TekstDoKomorki teksty[std::size(zrodla)];
  KomorkiPunktu w;
  for (std::size_t i = 0; i < std::size(zrodla); ++i) {
    const auto& [kolumna, zrodlo] = zrodla[i];
    if (!*zrodlo) continue;
    teksty[i].Widzi(**zrodlo);
    w[kolumna] = teksty[i].Widok();
  }
  w[Kolumna::ID_PACZKOMATU] = 1;
  w[Kolumna::WOJEWODZTWO] = std::string_view();
  w[Kolumna::DOSTEPNE_POBRANIE] = std::string_view(point.option_deliver ? "True" : "False");
  w[Kolumna::STATUS] = std::string_view();
  w[Kolumna::OPIS_LOKALIZACJI2] = std::string_view();
  w[Kolumna::GODZINY_OTWARCIA] = std::string_view();
  w[Kolumna::PLATNOSC_OPIS] = std::string_view();
  w[Kolumna::TYPY_PLATNOSCI] = 0;
  w[Kolumna::KOD_OPERATORA] = std::string_view("APACZKA");
  Dodaj(w, ZrodloWiersza::Apaczka);
}

void JsonParser::Zarezerwuj(std::size_t wierszy) noexcept {
  // Four times the largest list planned for; the table grows past it as it would without a hint.
  constexpr std::size_t kNajwiecej = 400000;
  try {
    table_.Zarezerwuj(std::min(wierszy, kNajwiecej));
  } catch (...) {  // std::bad_alloc or std::length_error: the table grows as rows come
  }
}

void JsonParser::CofnijDo(std::size_t wierszy) noexcept {
  if (wierszy >= table_.size()) return;
  indeks_.ZapomnijOd(static_cast<std::uint32_t>(wierszy));
  table_.UsunOd(wierszy);
}

void JsonParser::Dodaj(KomorkiPunktu wiersz, ZrodloWiersza zrodlo) {
  for (std::size_t k = 0; k < kKolumnyPunktow; ++k) {
    const RegulaTekstu& regula = Opis(k).Regula(zrodlo);
    auto* s = std::get_if<std::string_view>(&wiersz.komorki[k]);
    if (s && regula.rodzaj == RegulaTekstu::Rodzaj::Przyciecie)
      *s = s->substr(0, text::WholeCharactersPrefixBytes(*s, regula.jednostek));
  }
  table_.Dodaj(wiersz, CaleKolumny(zrodlo));
  // Taken back unless it is the first of its key, also when the index could not grow: the row must
  // not stay unindexed.
  ScopeExit cofnij([this] { table_.UsunOstatni(); });
  if (indeks_.DodajJesliPierwszy(table_, static_cast<std::uint32_t>(table_.size() - 1))) cofnij.Release();
}

std::int32_t JsonParser::InsertIntoDB(const std::string& kod_operatora) {
  try {
    return InsertIntoDBLubWyjatek(kod_operatora);
  } catch (...) {
    PACZKI_TRACE(Error, "the load of ", kod_operatora,
                 " gives 0: ", platform::trace::Reason(std::current_exception()));
    return 0;
  }
}

std::int32_t JsonParser::InsertIntoDBLubWyjatek(const std::string& kod_operatora) {
  pominiete_.clear();
  WynikZaladunku wynik = ZaladujPunktyOperatora(*connection_, kod_operatora, table_);
  pominiete_ = std::move(wynik.pominiete);
  return wynik.zaladowane;
}

bool JsonParser::DeleteCurrentPoints(const std::string& kod_operatora) {
  return db::UsunPunktyOperatora(*connection_, kod_operatora);
}

}  // namespace paczki::points
