// A body of the points service as both HTTP clients decode it, arriving in pieces.
//
// The first byte picks the encoding the answer names ("identity", "gzip", "deflate", or one the
// decoder does not know), the second the size of the pieces; the rest is the body. Invariants: the
// decoded body never passes its bound; a result is one of the three the decoder gives, with words
// when it is a failure; the input compressed by zlib itself (as gzip, in one member or two, and as
// deflate) decodes back to the input whole; and the same stream with a byte more, or without its
// last byte, is refused.
#include <zlib.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "platform/http_transfer.h"

namespace {

using namespace paczki;
using fuzz::Check;
using platform::HttpError;

constexpr std::size_t kBound = 64 * 1024;

HttpError Decode(std::string_view encoding, std::string_view body, std::size_t piece, std::string& out) {
  platform::BodyDecoder decoder(encoding, kBound);
  const auto done = [&](HttpError e) {
    Check(e == HttpError::None || !decoder.failure().empty(), "a failure without words");
    return e;
  };
  for (std::size_t at = 0; at < body.size(); at += piece) {
    decoder.Feed(body.substr(at, piece));
    std::string_view decoded;
    HttpError e;
    while ((e = decoder.Next(decoded)) == HttpError::None && !decoded.empty()) out.append(decoded);
    Check(out.size() <= kBound, "past the bound");
    if (e != HttpError::None) return done(e);
  }
  return done(decoder.Finish());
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
  const HttpError e = Decode(encoding, body, piece, out);
  Check(e == HttpError::None || e == HttpError::Size || e == HttpError::Encoding, "an unexpected result");
  if (encoding == "identity") Check(e == HttpError::None && out == body, "identity changed the body");
  if (encoding == "br") Check(e == HttpError::Encoding, "an unknown encoding was decoded");

  const std::string half(body.substr(0, body.size() / 2));
  const std::string rest(body.substr(body.size() / 2));
  const struct {
    const char* name;
    std::string stream;
  } streams[] = {
      {"gzip", Compressed(body, 31)},
      {"gzip", Compressed(half, 31) + Compressed(rest, 31)},
      {"deflate", Compressed(body, 15)},
  };
  for (const auto& s : streams) {
    std::string back;
    Check(Decode(s.name, s.stream, piece, back) == HttpError::None && back == body,
          std::string(s.name) + " does not decode back to its input");
    std::string more;
    Check(Decode(s.name, s.stream + static_cast<char>(data[1]), piece, more) == HttpError::Encoding,
          std::string(s.name) + " with a byte after its end was taken");
    std::string cut;
    Check(Decode(s.name, s.stream.substr(0, s.stream.size() - 1), piece, cut) == HttpError::Encoding,
          std::string(s.name) + " without its last byte was taken");
  }
  return 0;
}
