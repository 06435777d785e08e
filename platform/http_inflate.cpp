// The decoding of a compressed body, through zlib (linked statically into the DLL).
#include <zlib.h>

#include <cctype>
#include <new>

#include "platform/http_transfer.h"

namespace paczki::platform {
namespace {

enum class Rodzaj { Jawny, Gzip, Deflate, Nieznany };

Rodzaj RodzajKodowania(std::string_view kodowanie) {
  while (!kodowanie.empty() && (kodowanie.front() == ' ' || kodowanie.front() == '\t'))
    kodowanie.remove_prefix(1);
  while (!kodowanie.empty() && (kodowanie.back() == ' ' || kodowanie.back() == '\t'))
    kodowanie.remove_suffix(1);
  std::string nazwa(kodowanie);
  for (char& c : nazwa) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (nazwa.empty() || nazwa == "identity") return Rodzaj::Jawny;
  if (nazwa == "gzip" || nazwa == "x-gzip") return Rodzaj::Gzip;
  if (nazwa == "deflate") return Rodzaj::Deflate;
  return Rodzaj::Nieznany;
}

}  // namespace

struct Rozpakowanie::Strumien {
  Rodzaj rodzaj = Rodzaj::Jawny;
  z_stream z{};
  bool zaczety = false;    // inflateInit2 done
  bool skonczony = false;  // the stream's end was read; what follows is ignored
  bool zepsuty = false;    // a failure was reported; nothing more is taken
  std::string poczatek;    // deflate: the first byte, until the second tells zlib from bare

  ~Strumien() {
    if (zaczety) inflateEnd(&z);
  }

  // windowBits: gzip's wrapper (15 + 16), zlib's (15) or none (-15).
  void Zacznij(int bity) {
    if (inflateInit2(&z, bity) != Z_OK) throw std::bad_alloc();
    zaczety = true;
  }
};

Rozpakowanie::Rozpakowanie(std::string_view kodowanie, std::size_t najwiecej, std::string& out)
    : z_(std::make_unique<Strumien>()), najwiecej_(najwiecej), out_(out) {
  z_->rodzaj = RodzajKodowania(kodowanie);
  if (z_->rodzaj == Rodzaj::Gzip) z_->Zacznij(15 + 16);
}

Rozpakowanie::~Rozpakowanie() = default;

namespace {

// The input through zlib into `out`, the decoded body held to `najwiecej` bytes.
HttpBlad Wpusc(Rozpakowanie::Strumien& s, const char* data, std::size_t size, std::size_t najwiecej,
               std::string& out) {
  if (s.skonczony) return HttpBlad::Brak;
  s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  s.z.avail_in = static_cast<uInt>(size);
  char bufor[65536];
  while (s.z.avail_in > 0) {
    s.z.next_out = reinterpret_cast<Bytef*>(bufor);
    s.z.avail_out = sizeof bufor;
    const int rc = inflate(&s.z, Z_NO_FLUSH);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      s.zepsuty = true;
      return HttpBlad::Kodowanie;
    }
    const std::size_t n = sizeof bufor - s.z.avail_out;
    if (n > najwiecej - out.size()) {
      s.zepsuty = true;
      return HttpBlad::Rozmiar;
    }
    out.append(bufor, n);
    if (rc == Z_STREAM_END) {
      s.skonczony = true;  // what follows the stream is not read
      break;
    }
    if (rc == Z_BUF_ERROR && n == 0) break;
  }
  return HttpBlad::Brak;
}

}  // namespace

HttpBlad Rozpakowanie::Dodaj(const char* data, std::size_t size) {
  Strumien& s = *z_;
  if (s.zepsuty) return HttpBlad::Kodowanie;
  switch (s.rodzaj) {
    case Rodzaj::Nieznany:
      s.zepsuty = true;
      return HttpBlad::Kodowanie;
    case Rodzaj::Jawny:
      if (size > najwiecej_ - out_.size()) return HttpBlad::Rozmiar;
      out_.append(data, size);
      return HttpBlad::Brak;
    case Rodzaj::Gzip:
      return Wpusc(s, data, size, najwiecej_, out_);
    case Rodzaj::Deflate:
      break;
  }
  if (s.zaczety) return Wpusc(s, data, size, najwiecej_, out_);
  // The first two bytes tell RFC 1950's header (compression method 8, the pair a multiple of 31)
  // from a bare deflate stream; both then go through the stream like the rest.
  const std::size_t wziete = std::min<std::size_t>(2 - s.poczatek.size(), size);
  s.poczatek.append(data, wziete);
  if (s.poczatek.size() < 2) return HttpBlad::Brak;
  const auto b0 = static_cast<unsigned char>(s.poczatek[0]);
  const auto b1 = static_cast<unsigned char>(s.poczatek[1]);
  s.Zacznij((b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0 ? 15 : -15);
  const std::string poczatek = std::move(s.poczatek);
  s.poczatek.clear();
  if (const HttpBlad b = Wpusc(s, poczatek.data(), poczatek.size(), najwiecej_, out_); b != HttpBlad::Brak)
    return b;
  return Wpusc(s, data + wziete, size - wziete, najwiecej_, out_);
}

HttpBlad Rozpakowanie::Koniec() {
  Strumien& s = *z_;
  if (s.zepsuty) return HttpBlad::Kodowanie;
  if (s.rodzaj == Rodzaj::Nieznany) return HttpBlad::Kodowanie;
  // A compressed stream that stopped before its end; an empty body stays an empty body.
  const bool cokolwiek = s.zaczety ? s.z.total_in > 0 : !s.poczatek.empty();
  if (s.rodzaj != Rodzaj::Jawny && cokolwiek && !s.skonczony) return HttpBlad::Kodowanie;
  return HttpBlad::Brak;
}

}  // namespace paczki::platform
