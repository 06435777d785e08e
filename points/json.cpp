#include "points/json.h"

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace paczki::points {
namespace {

// Deeper nesting than any point needs is refused at parse time: the parser itself runs
// iteratively, but the writer of an object's text and the readers above it recurse.
constexpr int kNajwiekszeZagniezdzenie = 256;

// The document as the parser's handler, with a bound on the nesting. A string or a member name
// may hold a NUL (a \u0000 escape): every reader after this one takes a string with its length,
// and the row builders store it as "?".
class OgranicznikZagniezdzenia {
 public:
  explicit OgranicznikZagniezdzenia(rapidjson::Document& d) : dokument_(d) {}
  bool Null() { return dokument_.Null(); }
  bool Bool(bool b) { return dokument_.Bool(b); }
  bool Int(int i) { return dokument_.Int(i); }
  bool Uint(unsigned i) { return dokument_.Uint(i); }
  bool Int64(std::int64_t i) { return dokument_.Int64(i); }
  bool Uint64(std::uint64_t i) { return dokument_.Uint64(i); }
  bool Double(double x) { return dokument_.Double(x); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return dokument_.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return dokument_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return dokument_.Key(s, n, copy); }
  bool StartObject() { return ++glebokosc_ <= kNajwiekszeZagniezdzenie && dokument_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) {
    --glebokosc_;
    return dokument_.EndObject(n);
  }
  bool StartArray() { return ++glebokosc_ <= kNajwiekszeZagniezdzenie && dokument_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --glebokosc_;
    return dokument_.EndArray(n);
  }

 private:
  rapidjson::Document& dokument_;
  int glebokosc_ = 0;
};

const char* OpisBledu(rapidjson::ParseErrorCode kod) {
  switch (kod) {
    case rapidjson::kParseErrorDocumentEmpty:
      return "Tekst JSON jest pusty.";
    case rapidjson::kParseErrorDocumentRootNotSingular:
      return "Po wartości JSON stoi dalszy tekst.";
    case rapidjson::kParseErrorValueInvalid:
      return "Niepoprawna wartość JSON.";
    case rapidjson::kParseErrorObjectMissName:
      return "W obiekcie JSON brak nazwy członu.";
    case rapidjson::kParseErrorObjectMissColon:
      return "W obiekcie JSON brak dwukropka po nazwie członu.";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
      return "W obiekcie JSON brak przecinka lub nawiasu '}'.";
    case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
      return "W tablicy JSON brak przecinka lub nawiasu ']'.";
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
      return "Niepoprawna sekwencja \\u w tekście JSON.";
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
      return "Niepoprawna para zastępcza UTF-16 w tekście JSON.";
    case rapidjson::kParseErrorStringEscapeInvalid:
      return "Niepoprawna sekwencja ucieczki w tekście JSON.";
    case rapidjson::kParseErrorStringMissQuotationMark:
      return "Tekst JSON nie jest zamknięty cudzysłowem.";
    case rapidjson::kParseErrorStringInvalidEncoding:
      return "Niepoprawne kodowanie tekstu JSON.";
    case rapidjson::kParseErrorNumberTooBig:
      return "Liczba JSON jest zbyt duża.";
    case rapidjson::kParseErrorNumberMissFraction:
      return "Liczbie JSON brak cyfr po kropce.";
    case rapidjson::kParseErrorNumberMissExponent:
      return "Liczbie JSON brak cyfr wykładnika.";
    case rapidjson::kParseErrorTermination:
      return "Wartości JSON są zagnieżdżone zbyt głęboko.";
    default:
      return "Niepoprawny tekst JSON.";
  }
}

[[noreturn]] void BladSkladni(const char* opis, std::size_t offset) {
  throw BladDanychPunktow(kBladSkladniJson, opis, "znak " + std::to_string(offset));
}

constexpr const char* kZnakNul = "Tekst JSON zawiera znak NUL.";

// The pieces of a text as RapidJSON's reader takes its input for a parse in place: each piece, 64 KB
// at a time, is copied after what is still in use of the one before (the string being read, decoded
// where it lies) into a buffer of the stream's own, which ends in a NUL. A raw NUL byte inside stops the
// reader as the end would; NaNul and NaKoncu tell the two apart. The decoded bytes are written as char8_t,
// which the compiler knows cannot be the stream's own pointers, so it keeps them in registers through
// a string. When the buffer must move under a string (a string longer than what it held), the
// reader's own pointer to the string is left behind: the handler takes the string from
// Wspolne::napis.
class StrumienKawalkow {
 public:
  using Ch = char;

  struct Wspolne {
    Wspolne(const CzesciTekstu& c, BuforTekstu& b) : czesci(c), bufor(b.bajty), pojemnosc(b.pojemnosc) {
      if (pojemnosc == 0) {
        bufor = std::make_unique_for_overwrite<char8_t[]>(1);
        pojemnosc = 1;
      }
      bufor[0] = 0;
    }
    const CzesciTekstu& czesci;
    std::string_view reszta;  // of the latest piece, not yet in the buffer
    std::unique_ptr<char8_t[]>& bufor;
    std::size_t& pojemnosc;
    std::size_t przed = 0;  // the bytes of the text before the buffer's first
    bool skonczony = false;
    // The latest string or name, decoded, and whether it held an escape.
    const char* napis = nullptr;
    bool ucieczka = false;
  };

  explicit StrumienKawalkow(Wspolne& w) : wspolne_(&w), czytany_(Znaki(w.bufor.get())), koniec_(czytany_) {}

  Ch Peek() {
    if (*czytany_ == '\0' && czytany_ == koniec_) Dalej();
    return *czytany_;
  }
  Ch Take() {
    if (czytany_ == koniec_ && !Dalej()) return '\0';
    return *czytany_++;
  }
  std::size_t Tell() const {
    return wspolne_->przed + static_cast<std::size_t>(czytany_ - Znaki(wspolne_->bufor.get()));
  }
  Ch* PutBegin() {
    napis_ = czytany_;
    zapis_ = reinterpret_cast<char8_t*>(czytany_);
    return czytany_;
  }
  void Put(Ch c) { *zapis_++ = static_cast<char8_t>(c); }
  void Flush() {}
  std::size_t PutEnd(Ch*) {
    // A string without an escape is as long decoded as it was sent: the writing reached the reading.
    wspolne_->ucieczka = Znaki(zapis_) != czytany_;
    wspolne_->napis = napis_;
    const auto n = static_cast<std::size_t>(Znaki(zapis_) - napis_);
    napis_ = nullptr;
    return n;
  }

  // The reader stopped at a raw NUL byte of the text at `offset`, which it looked at, not at its end.
  bool NaNul(std::size_t offset) const {
    return Tell() == offset && czytany_ != koniec_ && *czytany_ == '\0';
  }
  bool NaKoncu() { return czytany_ == koniec_ && !Dalej(); }

  // The reader's two long loops, done here on the buffer itself: the blanks between values, and the
  // bytes of a string up to its next quote, backslash or control character, which move up behind the
  // escapes decoded before them (they stay where they are when there were none).
  void PominBiale() {
    for (;;) {
      while (czytany_ != koniec_ &&
             (*czytany_ == ' ' || *czytany_ == '\n' || *czytany_ == '\r' || *czytany_ == '\t'))
        ++czytany_;
      if (czytany_ != koniec_ || !Dalej()) return;
    }
  }
  void KopiujZwykle() {
    const char* const od = czytany_;
    // Eight bytes at a time while none is a quote, a backslash or below 0x20, then byte by byte.
    constexpr std::uint64_t k01 = 0x0101010101010101ull, k80 = 0x8080808080808080ull;
    const auto zero = [](std::uint64_t x) { return (x - k01) & ~x & k80; };
    while (koniec_ - czytany_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, czytany_, 8);
      if ((((x - 0x20 * k01) & ~x & k80) | zero(x ^ ('"' * k01)) | zero(x ^ ('\\' * k01))) != 0) break;
      czytany_ += 8;
    }
    while (czytany_ != koniec_) {
      const auto c = static_cast<unsigned char>(*czytany_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++czytany_;
    }
    const auto n = static_cast<std::size_t>(czytany_ - od);
    if (Znaki(zapis_) != od) std::memmove(zapis_, od, n);
    zapis_ += n;
  }

 private:
  static char* Znaki(char8_t* c) { return reinterpret_cast<char*>(c); }

  // The most of a piece the buffer takes at once (a plain page's pieces natively reach 1 MB).
  static constexpr std::size_t kNajwiecejNaRaz = 64 * 1024;

  // The next piece, once the last one has been read; false at the end.
  bool Dalej() {
    Wspolne& w = *wspolne_;
    if (w.reszta.empty()) {
      if (w.skonczony) return false;
      w.reszta = w.czesci();
      if (w.reszta.empty()) {
        w.skonczony = true;
        return false;
      }
    }
    // A large piece is taken a part at a time: it stays where it is until the next is asked for.
    const std::string_view czesc = w.reszta.substr(0, kNajwiecejNaRaz);
    w.reszta.remove_prefix(czesc.size());
    // What stays is the string being read (its part decoded, and the rest as sent), else nothing.
    char* const stary = Znaki(w.bufor.get());
    char* const od = napis_ ? napis_ : czytany_;
    const auto zostaje = static_cast<std::size_t>(koniec_ - od);
    const std::size_t potrzeba = zostaje + czesc.size() + 1;
    char* nowy = stary;
    if (potrzeba > w.pojemnosc) {
      const std::size_t pojemnosc = std::max(potrzeba, 2 * w.pojemnosc);
      auto wiekszy = std::make_unique_for_overwrite<char8_t[]>(pojemnosc);
      std::memcpy(wiekszy.get(), od, zostaje);
      w.bufor = std::move(wiekszy);
      w.pojemnosc = pojemnosc;
      nowy = Znaki(w.bufor.get());
    } else if (od != stary) {
      std::memmove(stary, od, zostaje);
    }
    const auto przenies = [&](char* c) { return nowy + (c - od); };
    w.przed += static_cast<std::size_t>(od - stary);
    czytany_ = przenies(czytany_);
    if (napis_) {
      zapis_ = reinterpret_cast<char8_t*>(przenies(Znaki(zapis_)));
      napis_ = przenies(napis_);
    }
    koniec_ = nowy + zostaje;
    std::memcpy(koniec_, czesc.data(), czesc.size());
    koniec_ += czesc.size();
    *koniec_ = '\0';
    return true;
  }

  Wspolne* wspolne_;
  char* czytany_;             // the next byte to read
  char* koniec_;              // the end of what the buffer holds, its NUL
  char* napis_ = nullptr;     // the string being read, from its first byte
  char8_t* zapis_ = nullptr;  // where its next decoded byte goes
};

}  // namespace
}  // namespace paczki::points

// RapidJSON's loops over blanks and over the plain bytes of a string, for the stream of pieces.
template <>
inline void rapidjson::SkipWhitespace(paczki::points::StrumienKawalkow& is) {
  is.PominBiale();
}
template <>
template <>
inline void rapidjson::Reader::ScanCopyUnescapedString(paczki::points::StrumienKawalkow& is,
                                                       paczki::points::StrumienKawalkow& os) {
  static_cast<void>(os);  // the same stream: the string is decoded in place
  is.KopiujZwykle();
}

namespace paczki::points {
namespace {

// The document an element is built in: its values and the builder's stack both in pools that
// start in buffers of the reading's own and are emptied after each element, so an element of the
// usual size allocates nothing.
using PulaElementu = rapidjson::MemoryPoolAllocator<>;
using DokumentElementu = rapidjson::GenericDocument<rapidjson::UTF8<>, PulaElementu, PulaElementu>;
static_assert(std::is_same_v<DokumentElementu::ValueType, JsonValue>);

// The events of a text read by CzytajObiektPoKawalku, as RapidJSON's handler: where each value goes
// is decided at its start, from where it stands (the root, a member of the root, an element of the
// array, inside an element being built, inside a value passed over).
class ObslugaObiektu {
 public:
  ObslugaObiektu(const CzytanieObiektu& jak, const StrumienKawalkow::Wspolne& strumien)
      : jak_(jak),
        strumien_(strumien),
        pula_(buforPuli_, sizeof buforPuli_),
        pulaStosu_(buforStosu_, sizeof buforStosu_),
        element_(&pula_, 1024, &pulaStosu_) {
    for (const std::string_view n : jak.czlonyElementu)
      if (n.size() < 64) dlugosci_ |= std::uint64_t{1} << n.size();
  }

  bool Null() {
    return Skalar([](DokumentElementu& d) { return d.Null(); }, JsonValue());
  }
  bool Bool(bool b) {
    return Skalar([b](DokumentElementu& d) { return d.Bool(b); }, JsonValue());
  }
  bool Int(int i) {
    return Skalar([i](DokumentElementu& d) { return d.Int(i); }, JsonValue(i));
  }
  bool Uint(unsigned i) {
    return Skalar([i](DokumentElementu& d) { return d.Uint(i); }, JsonValue(i));
  }
  bool Int64(std::int64_t i) {
    return Skalar([i](DokumentElementu& d) { return d.Int64(i); }, JsonValue(i));
  }
  bool Uint64(std::uint64_t i) {
    return Skalar([i](DokumentElementu& d) { return d.Uint64(i); }, JsonValue(i));
  }
  bool Double(double x) {
    return Skalar([x](DokumentElementu& d) { return d.Double(x); }, JsonValue(x));
  }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }  // not asked for
  bool String(const char*, rapidjson::SizeType n, bool) {
    const char* s = strumien_.napis;
    const bool ucieczka = strumien_.ucieczka;
    return Skalar(
        [&](DokumentElementu& d) {
          if (ucieczka && std::memchr(s, 0, n)) mozeNul_ = true;
          return d.String(s, n, true);
        },
        JsonValue());
  }
  bool Key(const char*, rapidjson::SizeType n, bool) {
    const char* s = strumien_.napis;
    const std::string_view nazwa(s, n);
    if (pomijane_ > 0) return true;
    if (budowane_ > 0) {
      // A member of the element's own object that is not kept: its value is passed over.
      if (budowane_ == 1 && elementObiekt_ && !jak_.czlonyElementu.empty() && !Zachowany(nazwa)) {
        pominCzlon_ = true;
        return true;
      }
      if (budowane_ == 1) ++czlonyElementu_;
      return element_.Key(s, n, true);
    }
    if (glebokosc_ == 1 && wynik_.obiekt)
      czlon_ = nazwa == jak_.tablica ? Czlon::Tablica : nazwa == jak_.liczba ? Czlon::Liczba : Czlon::Inny;
    return true;
  }
  bool StartObject() { return Poczatek(true); }
  bool StartArray() { return Poczatek(false); }
  bool EndObject(rapidjson::SizeType n) { return Koniec(true, n); }
  bool EndArray(rapidjson::SizeType n) { return Koniec(false, n); }

  ObiektPoKawalku& Wynik() { return wynik_; }
  // What `element` or `odNowa` threw, which ended the reading.
  const std::exception_ptr& Wyjatek() const { return wyjatek_; }

 private:
  enum class Czlon { Inny, Tablica, Liczba };
  // Niechciany: an element of the array read, which is counted but not built.
  enum class Trasa { Pomin, Korzen, Liczba, Tablica, Element, Niechciany, WElemencie };

  // Whether a member of the element's own object is kept: a name of a length none has is not.
  bool Zachowany(std::string_view nazwa) const {
    if (nazwa.size() < 64 && !(dlugosci_ >> nazwa.size() & 1)) return false;
    return std::any_of(jak_.czlonyElementu.begin(), jak_.czlonyElementu.end(),
                       [&](std::string_view n) { return TaSamaNazwa(n, nazwa); });
  }

  // Where a value that starts here goes.
  Trasa Dokad() {
    if (pomijane_ > 0) return Trasa::Pomin;
    if (budowane_ > 0) return std::exchange(pominCzlon_, false) ? Trasa::Pomin : Trasa::WElemencie;
    if (glebokosc_ == 0) return Trasa::Korzen;
    if (glebokosc_ == 1 && wynik_.obiekt) {
      const Czlon c = std::exchange(czlon_, Czlon::Inny);
      return c == Czlon::Tablica ? Trasa::Tablica : c == Czlon::Liczba ? Trasa::Liczba : Trasa::Pomin;
    }
    if (glebokosc_ == 2 && wTablicy_) return chce_ ? Trasa::Element : Trasa::Niechciany;
    return Trasa::Pomin;
  }

  // A new member `tablica`: what the earlier one gave goes.
  bool NowaTablica(ObiektPoKawalku::Tablica rodzaj) {
    if (wynik_.tablica != ObiektPoKawalku::Tablica::Brak && !Wolaj([&] { jak_.odNowa(); })) return false;
    wynik_.tablica = rodzaj;
    wynik_.elementy = 0;
    chce_ = true;
    return true;
  }

  template <typename Wartosc>
  bool Skalar(Wartosc&& doElementu, JsonValue liczba) {
    switch (Dokad()) {
      case Trasa::Liczba:
        wynik_.maLiczbe = true;
        wynik_.liczba = std::move(liczba);
        return true;
      case Trasa::Tablica:
        return NowaTablica(ObiektPoKawalku::Tablica::Inna);
      case Trasa::Element:
        mozeNul_ = false;
        return doElementu(element_) && Gotowy();
      case Trasa::WElemencie:
        return doElementu(element_);
      case Trasa::Niechciany:
        ++wynik_.elementy;
        return true;
      case Trasa::Pomin:
      case Trasa::Korzen:
        return true;
    }
    return true;
  }

  bool Poczatek(bool obiekt) {
    const Trasa trasa = Dokad();
    if (++glebokosc_ > kNajwiekszeZagniezdzenie) return false;
    switch (trasa) {
      case Trasa::Korzen:
        wynik_.obiekt = obiekt;
        if (!obiekt) pomijane_ = 1;
        return true;
      case Trasa::Liczba:
        wynik_.maLiczbe = true;
        wynik_.liczba.SetNull();
        pomijane_ = 1;
        return true;
      case Trasa::Tablica:
        if (!NowaTablica(obiekt ? ObiektPoKawalku::Tablica::Obiekt : ObiektPoKawalku::Tablica::Tablica))
          return false;
        if (obiekt)
          pomijane_ = 1;
        else
          wTablicy_ = true;
        return true;
      case Trasa::Element:
        mozeNul_ = false;
        elementObiekt_ = obiekt;
        czlonyElementu_ = 0;
        budowane_ = 1;
        return obiekt ? element_.StartObject() : element_.StartArray();
      case Trasa::WElemencie:
        ++budowane_;
        return obiekt ? element_.StartObject() : element_.StartArray();
      case Trasa::Niechciany:
        ++wynik_.elementy;
        ++pomijane_;
        return true;
      case Trasa::Pomin:
        ++pomijane_;
        return true;
    }
    return true;
  }

  bool Koniec(bool obiekt, rapidjson::SizeType n) {
    --glebokosc_;
    if (pomijane_ > 0) {
      --pomijane_;
      return true;
    }
    if (budowane_ > 0) {
      if (--budowane_ > 0) return obiekt ? element_.EndObject(n) : element_.EndArray(n);
      return (obiekt ? element_.EndObject(czlonyElementu_) : element_.EndArray(n)) && Gotowy();
    }
    if (glebokosc_ == 1 && wTablicy_) wTablicy_ = false;
    return true;
  }

  // The element is whole: handed on, then its memory given back to the pools.
  bool Gotowy() {
    auto gotowe = [](DokumentElementu&) { return true; };
    element_.Populate(gotowe);
    const std::size_t numer = wynik_.elementy++;
    const bool dalej = Wolaj([&] { chce_ = jak_.element(element_, numer, mozeNul_); });
    element_.SetNull();
    pula_.Clear();
    pulaStosu_.Clear();
    return dalej;
  }

  // Runs a caller's step; what it throws ends the reading and is kept for the caller.
  template <typename Krok>
  bool Wolaj(Krok&& krok) {
    try {
      krok();
      return true;
    } catch (...) {
      wyjatek_ = std::current_exception();
      return false;
    }
  }

  const CzytanieObiektu& jak_;
  std::uint64_t dlugosci_ = 0;  // bit n (below 64): a kept member's name has n bytes
  const StrumienKawalkow::Wspolne& strumien_;
  alignas(8) char buforPuli_[8192];
  alignas(8) char buforStosu_[4096];
  PulaElementu pula_;
  PulaElementu pulaStosu_;
  DokumentElementu element_;
  ObiektPoKawalku wynik_;
  std::exception_ptr wyjatek_;

  int glebokosc_ = 0;          // the containers open
  int pomijane_ = 0;           // the containers open of a value passed over
  int budowane_ = 0;           // the containers open of the element being built
  Czlon czlon_ = Czlon::Inny;  // the member of the root whose value comes next
  bool wTablicy_ = false;      // the open container at depth 2 is the array `tablica`
  bool chce_ = true;           // further elements are wanted
  bool elementObiekt_ = false;
  bool pominCzlon_ = false;                 // the next value is a member of the element that is not kept
  rapidjson::SizeType czlonyElementu_ = 0;  // the members kept of the element's own object
  bool mozeNul_ = false;
};

}  // namespace

std::string BladDanychPunktow::Diagnostyka() const {
  std::string out = rodzaj_ + ": " + what();
  if (!miejsce_.empty()) out += " (" + miejsce_ + ")";
  return out;
}

DokumentJson::DokumentJson(std::string text) : tekst_(std::move(text)) {
  // The in-place parser takes a NUL as the end of the text; one inside would hide what follows.
  if (const void* nul = std::memchr(tekst_.data(), 0, tekst_.size()))
    BladSkladni(kZnakNul, static_cast<std::size_t>(static_cast<const char*>(nul) - tekst_.data()));
  rapidjson::ParseResult wynik;
  auto parsuj = [&](rapidjson::Document& d) {
    rapidjson::InsituStringStream in(tekst_.data());
    rapidjson::Reader reader;
    OgranicznikZagniezdzenia odbiorca(d);
    wynik = reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(in, odbiorca);
    return !wynik.IsError();
  };
  dokument_.Populate(parsuj);
  if (wynik.IsError()) BladSkladni(OpisBledu(wynik.Code()), wynik.Offset());
}

ObiektPoKawalku CzytajObiektPoKawalku(const CzesciTekstu& czesci, const CzytanieObiektu& jak,
                                      BuforTekstu* bufor) {
  BuforTekstu wlasny;
  StrumienKawalkow::Wspolne wspolne(czesci, bufor ? *bufor : wlasny);
  StrumienKawalkow strumien(wspolne);
  // The handler's buffers are large for a stack frame.
  const auto obsluga = std::make_unique<ObslugaObiektu>(jak, wspolne);
  rapidjson::Reader reader;
  const rapidjson::ParseResult wynik =
      reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(strumien, *obsluga);
  if (obsluga->Wyjatek()) std::rethrow_exception(obsluga->Wyjatek());
  if (wynik.IsError()) {
    // A handler's refusal comes before the reader looks at what follows.
    if (wynik.Code() != rapidjson::kParseErrorTermination && strumien.NaNul(wynik.Offset()))
      BladSkladni(kZnakNul, wynik.Offset());
    BladSkladni(OpisBledu(wynik.Code()), wynik.Offset());
  }
  // The reader took a NUL after the value for the end.
  if (!strumien.NaKoncu()) BladSkladni(kZnakNul, strumien.Tell());
  return std::move(obsluga->Wynik());
}

std::string TekstJson(const JsonValue& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType:
      return {};
    case rapidjson::kFalseType:
      return "False";
    case rapidjson::kTrueType:
      return "True";
    case rapidjson::kStringType:
      return std::string(Napis(v));
    case rapidjson::kNumberType: {
      if (v.IsInt64()) return std::to_string(v.GetInt64());
      if (v.IsUint64()) return std::to_string(v.GetUint64());
      // The shortest digits that read back the same double, never in exponent form: the longest
      // (the smallest subnormal) is "0." and 324 more digits.
      char buf[400];
      const auto r = std::to_chars(buf, buf + sizeof buf, v.GetDouble(), std::chars_format::fixed);
      return std::string(buf, r.ptr);
    }
    case rapidjson::kObjectType:
    case rapidjson::kArrayType:
      break;
  }
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  v.Accept(writer);
  return std::string(out.GetString(), out.GetSize());
}

std::optional<std::string> ZwyklaWartosc(const JsonValue& v) {
  if (v.IsNull() || v.IsObject() || v.IsArray()) return std::nullopt;
  return TekstJson(v);
}

const JsonValue* Czlon(const JsonValue& obiekt, std::string_view name) {
  const JsonValue* found = nullptr;
  for (const auto& m : obiekt.GetObject())
    if (Napis(m.name) == name) found = &m.value;
  return found;
}

}  // namespace paczki::points
