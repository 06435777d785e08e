#include "points/json.h"

#include <rapidjson/error/error.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cstring>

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
  explicit OgranicznikZagniezdzenia(rapidjson::Document& d) : d_(d) {}
  bool Null() { return d_.Null(); }
  bool Bool(bool b) { return d_.Bool(b); }
  bool Int(int i) { return d_.Int(i); }
  bool Uint(unsigned i) { return d_.Uint(i); }
  bool Int64(std::int64_t i) { return d_.Int64(i); }
  bool Uint64(std::uint64_t i) { return d_.Uint64(i); }
  bool Double(double x) { return d_.Double(x); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return d_.RawNumber(s, n, copy); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return d_.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d_.Key(s, n, copy); }
  bool StartObject() { return ++glebokosc_ <= kNajwiekszeZagniezdzenie && d_.StartObject(); }
  bool EndObject(rapidjson::SizeType n) {
    --glebokosc_;
    return d_.EndObject(n);
  }
  bool StartArray() { return ++glebokosc_ <= kNajwiekszeZagniezdzenie && d_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --glebokosc_;
    return d_.EndArray(n);
  }

 private:
  rapidjson::Document& d_;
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

}  // namespace

std::string BladDanychPunktow::Diagnostyka() const {
  std::string out = rodzaj_ + ": " + what();
  if (!miejsce_.empty()) out += " (" + miejsce_ + ")";
  return out;
}

JsonDocument::JsonDocument(std::string text) : buffer_(std::move(text)) {
  // The in-place parser takes a NUL as the end of the text; one inside would hide what follows.
  if (const void* nul = std::memchr(buffer_.data(), 0, buffer_.size()))
    BladSkladni("Tekst JSON zawiera znak NUL.",
                static_cast<std::size_t>(static_cast<const char*>(nul) - buffer_.data()));
  rapidjson::ParseResult wynik;
  auto parse = [&](rapidjson::Document& d) {
    rapidjson::InsituStringStream in(buffer_.data());
    rapidjson::Reader reader;
    OgranicznikZagniezdzenia handler(d);
    wynik = reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag>(in, handler);
    return !wynik.IsError();
  };
  doc_.Populate(parse);
  if (wynik.IsError()) BladSkladni(OpisBledu(wynik.Code()), wynik.Offset());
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

const JsonValue* Czlon(const JsonValue& object, std::string_view name) {
  const JsonValue* found = nullptr;
  for (const auto& m : object.GetObject())
    if (Napis(m.name) == name) found = &m.value;
  return found;
}

}  // namespace paczki::points
