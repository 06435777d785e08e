#pragma once
// The JSON reader of the point refresh: RapidJSON. A text held whole (an apaczka points text, one
// point) is a document parsed in place: it owns the buffer, strings of the tree point into it and
// nothing is copied twice. A page of the service is read as it arrives (CzytajObiektPoKawalku): its
// array of points element by element, each parsed on its own and handed on as it ends, so a page is
// never held whole. The helpers give the text forms the points table is written in.
#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "points/BladDanychPunktow.h"
#include "points/JsonValue.h"

namespace paczki::points {

// One parsed JSON text. Not movable: the tree points into the buffer it owns.
class DokumentJson {
 public:
  // Takes the text over and parses it in place. Throws BladDanychPunktow (kBladSkladniJson, the
  // byte offset as the place) when it is not one JSON value, trailing text and a raw NUL byte
  // included (JSON escapes it as \u0000, which a string may hold).
  explicit DokumentJson(std::string text);
  DokumentJson(const DokumentJson&) = delete;
  DokumentJson& operator=(const DokumentJson&) = delete;

  const JsonValue& Korzen() const { return dokument_; }

 private:
  std::string tekst_;
  rapidjson::Document dokument_;
};

// How CzytajObiektPoKawalku reads an object. The member `tablica` is an array whose elements are
// parsed one by one, each handed to `element` as it ends; of an element that is an object only the
// members named in `czlonyElementu` are kept (all when none are named). The number under `liczba` is
// kept. Of a repeated name the last member counts, as a later member replaces an earlier one.
struct CzytanieObiektu {
  std::string_view tablica;
  std::string_view liczba;
  std::span<const std::string_view> czlonyElementu;
  // An element, its place in the array (from 0), and whether a string of it may hold a NUL (one of
  // them held an escaped \u0000; no other can). False: no further element of the array is wanted.
  std::function<bool(const JsonValue& element, std::size_t numer, bool mozeNul)> element;
  // The member `tablica` came again: what the elements of the earlier one gave goes.
  std::function<void()> odNowa;
};

// What CzytajObiektPoKawalku found.
struct ObiektPoKawalku {
  enum class Tablica { Brak, Tablica, Obiekt, Inna };  // the last `tablica` member: none, or its kind

  bool obiekt = false;  // the text is an object; nothing else below then
  bool maLiczbe = false;
  JsonValue liczba;  // the last `liczba` member: a number, or null when it is none
  Tablica tablica = Tablica::Brak;
  std::size_t elementy = 0;  // the elements of the last `tablica`, when it is an array
};

// The room in which CzytajObiektPoKawalku takes the pieces of a text: one piece, and what is still
// read of the one before. A caller that reads texts one after another (the pages of a download)
// keeps it from one to the next, so that each does not take fresh memory.
struct BuforTekstu {
  std::unique_ptr<char8_t[]> bajty;
  std::size_t pojemnosc = 0;
};

// Reads a text that arrives in `czesci` through to its end (or to its first syntax error) and hands
// on the elements of its array as `jak` says. Refuses what JsonDocument refuses, with the same
// BladDanychPunktow (kBladSkladniJson, the byte offset as the place); what `element`, `odNowa` or
// `czesci` throw passes. Nothing is held of the text but a piece and the element being parsed, in
// `bufor` when one is given.
ObiektPoKawalku CzytajObiektPoKawalku(const CzesciTekstu& czesci, const CzytanieObiektu& jak,
                                      BuforTekstu* bufor = nullptr);

// Whether two member names are the same: their lengths, first and last bytes before all of them,
// as the names a reader looks for differ there from those it passes over.
inline bool TaSamaNazwa(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || (a.front() == b.front() && a.back() == b.back() && a == b));
}

// A string value's characters (the value must be a string).
inline std::string_view Napis(const JsonValue& v) {
  return {v.GetString(), v.GetStringLength()};
}

// The text of a value: a string's characters, "" for null, "True"/"False", a number's decimal
// form (whole numbers of 64 bits as their digits, others as the shortest digits that read back the
// same double, without an exponent), an object's or array's compact JSON text.
std::string TekstJson(const JsonValue& v);

// A value read as a plain value: its text for a string, number or boolean; nothing for null.
// Objects and arrays are no plain values: nothing as well, so callers test IsObject/IsArray first.
std::optional<std::string> ZwyklaWartosc(const JsonValue& v);

// The member of that name (the last one when a name repeats, as a later member replaces an
// earlier one), or null when the object has none.
const JsonValue* Czlon(const JsonValue& obiekt, std::string_view name);

}  // namespace paczki::points
