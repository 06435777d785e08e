// A compressed body of the points service as the HTTP clients decode it, arriving in pieces.
//
// The first byte picks the encoding the answer names ("identity", "gzip", "deflate", or one the
// decoder does not know), the second the size of the pieces; the rest is the body. Invariants: the
// decoded body never passes its bound; a result is one of the three the decoder gives; and the
// input compressed by zlib itself, as gzip and as deflate, decodes back to the input whole.
#include <zlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/http_transfer.h"

namespace {

using namespace paczki;
using fuzz::Check;
using platform::HttpBlad;

constexpr std::size_t kBound = 64 * 1024;

HttpBlad Decode(std::string_view encoding, std::string_view body, std::size_t piece, std::string& out) {
  platform::Rozpakowanie r(encoding, kBound, out);
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const HttpBlad b = r.Dodaj(body.data() + at, std::min(piece, body.size() - at));
    Check(out.size() <= kBound, "past the bound");
    if (b != HttpBlad::Brak) return b;
  }
  return r.Koniec();
}

// `in` compressed by zlib: gzip (windowBits 31) or the zlib format (15).
std::string Compressed(std::string_view in, int windowBits) {
  z_stream z{};
  Check(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK,
        "deflateInit2");
  std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  Check(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr const char* kEncodings[] = {"identity", "gzip", "deflate", "br"};
  const std::string_view encoding = kEncodings[data[0] % 4];
  const std::size_t piece = 1 + data[1] % 64;
  const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);

  std::string out;
  const HttpBlad b = Decode(encoding, body, piece, out);
  Check(b == HttpBlad::Brak || b == HttpBlad::Rozmiar || b == HttpBlad::Kodowanie, "an unexpected result");
  if (encoding == "identity") Check(b == HttpBlad::Brak && out == body, "identity changed the body");
  if (encoding == "br") Check(b == HttpBlad::Kodowanie, "an unknown encoding was decoded");

  for (const auto& [name, bits] : {std::pair{"gzip", 31}, std::pair{"deflate", 15}}) {
    std::string back;
    Check(Decode(name, Compressed(body, bits), piece, back) == HttpBlad::Brak && back == body,
          std::string(name) + " does not decode back to its input");
  }
  return 0;
}
