// The decoding of a body as sent, through zlib (linked statically into the DLL).
#include <zlib.h>

#include <algorithm>
#include <new>
#include <utility>

#include "common/text.h"
#include "platform/http_transfer.h"

namespace paczki::platform {
namespace {

enum class Kind { Plain, Gzip, Deflate, Unknown };

Kind KindOf(std::string_view encoding) {
  const std::string name = text::ToLowerAscii(text::TrimAsciiSpace(encoding));
  if (name.empty() || name == "identity") return Kind::Plain;
  if (name == "gzip" || name == "x-gzip") return Kind::Gzip;
  if (name == "deflate") return Kind::Deflate;
  return Kind::Unknown;
}

// The name of a compressed body's encoding, in the words.
const char* CompressedName(Kind kind) {
  return kind == Kind::Gzip ? "gzip" : "deflate";
}

std::string Unrequested(const std::string& encoding) {
  return "kodowanie treści " + encoding + ", o które klient nie prosił";
}

// The most one decoded piece holds.
constexpr std::size_t kPiece = 64 * 1024;
// The first two bytes of every gzip member (RFC 1952).
constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};

}  // namespace

struct BodyDecoder::Stream {
  Kind kind = Kind::Plain;
  std::string name;  // the encoding as sent, for the words
  z_stream zlib{};
  bool started = false;  // inflateInit2 done
  bool any = false;      // a byte of the body was fed
  bool ended = false;    // the stream (gzip: its latest member) reached its end
  bool full = false;     // the last inflate filled the piece: zlib may hold more output
  int magicSeen = 2;     // gzip: the bytes of the next member's magic seen so far (2: all)
  std::string prefix;    // deflate: the first two bytes, which tell zlib's format from a bare stream
  std::string_view fed;  // what has not been decoded yet (compressed: given to zlib)
  char out[kPiece];

  ~Stream() {
    if (started) inflateEnd(&zlib);
  }

  // windowBits: gzip's wrapper (15 + 16), zlib's (15) or none (-15).
  void Begin(int bits) {
    if (inflateInit2(&zlib, bits) != Z_OK) throw std::bad_alloc();
    started = true;
  }

  // Gives zlib the next bytes, the prefix's before the fed ones; false when there are none. zlib
  // has taken all of the bytes given before.
  bool Load() {
    if (prefixGiven) {
      prefix.clear();
      prefixGiven = false;
    }
    std::string_view next;
    if (!prefix.empty()) {
      next = prefix;
      prefixGiven = true;
    } else {
      next = std::exchange(fed, {});
    }
    if (next.empty()) return false;
    zlib.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next.data()));
    zlib.avail_in = static_cast<uInt>(next.size());
    return true;
  }
  bool prefixGiven = false;  // zlib was given the prefix, which goes once it has taken it
};

BodyDecoder::BodyDecoder(std::string_view contentEncoding, std::size_t maxDecoded)
    : stream_(std::make_unique<Stream>()), maxDecoded_(maxDecoded) {
  stream_->kind = KindOf(contentEncoding);
  stream_->name = contentEncoding;
  if (stream_->kind == Kind::Gzip) stream_->Begin(15 + 16);
}

BodyDecoder::~BodyDecoder() = default;

HttpError BodyDecoder::Fail(HttpError error, std::string words) {
  failed_ = error;
  failure_ = std::move(words);
  return error;
}

void BodyDecoder::Feed(std::string_view sent) {
  if (sent.empty()) return;
  stream_->any = true;
  stream_->fed = sent;
}

HttpError BodyDecoder::Next(std::string_view& piece) {
  piece = {};
  if (failed_ != HttpError::None) return failed_;
  Stream& s = *stream_;
  switch (s.kind) {
    case Kind::Unknown:
      if (s.fed.empty()) return HttpError::None;
      return Fail(HttpError::Encoding, Unrequested(s.name));
    case Kind::Plain:
      if (s.fed.empty()) return HttpError::None;
      if (s.fed.size() > maxDecoded_ - decoded_)
        return Fail(HttpError::Size, "treść większa niż " + std::to_string(maxDecoded_) + " bajtów");
      decoded_ += s.fed.size();
      piece = std::exchange(s.fed, {});
      return HttpError::None;
    case Kind::Gzip:
      break;
    case Kind::Deflate:
      if (s.started) break;
      {
        // The first two bytes tell RFC 1950's header (compression method 8, the pair a multiple of
        // 31) from a bare deflate stream; both then go through zlib like the rest.
        const std::size_t taken = std::min<std::size_t>(2 - s.prefix.size(), s.fed.size());
        s.prefix.append(s.fed.substr(0, taken));
        s.fed.remove_prefix(taken);
        if (s.prefix.size() < 2) return HttpError::None;
        const auto b0 = static_cast<unsigned char>(s.prefix[0]);
        const auto b1 = static_cast<unsigned char>(s.prefix[1]);
        s.Begin((b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0 ? 15 : -15);
      }
      break;
  }
  const char* const kind = CompressedName(s.kind);
  for (;;) {
    if (s.zlib.avail_in == 0 && !s.full && !s.Load()) return HttpError::None;
    if (s.ended) {
      // More bytes after the end: in gzip the next member, in deflate nothing may follow.
      if (s.kind == Kind::Deflate) return Fail(HttpError::Encoding, "bajty po końcu strumienia deflate");
      if (inflateReset(&s.zlib) != Z_OK) return Fail(HttpError::Encoding, "treść gzip uszkodzona");
      s.ended = false;
      s.magicSeen = 0;
    }
    // zlib would call a member's bad magic a damaged header; after a member it is other bytes.
    for (uInt k = 0; s.magicSeen < 2 && k < s.zlib.avail_in; ++k, ++s.magicSeen)
      if (s.zlib.next_in[k] != kGzipMagic[s.magicSeen])
        return Fail(HttpError::Encoding, "bajty po końcu strumienia gzip");
    s.zlib.next_out = reinterpret_cast<Bytef*>(s.out);
    s.zlib.avail_out = sizeof s.out;
    const int rc = inflate(&s.zlib, Z_NO_FLUSH);
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
      return Fail(HttpError::Encoding,
                  std::string("treść ") + kind + " uszkodzona" +
                      (s.zlib.msg ? std::string(" (") + s.zlib.msg + ")" : std::string()));
    const std::size_t n = sizeof s.out - s.zlib.avail_out;
    s.full = s.zlib.avail_out == 0 && rc != Z_STREAM_END;
    if (rc == Z_STREAM_END) s.ended = true;
    if (n > maxDecoded_ - decoded_)
      return Fail(HttpError::Size,
                  "treść po rozpakowaniu większa niż " + std::to_string(maxDecoded_) + " bajtów");
    if (n > 0) {
      decoded_ += n;
      piece = std::string_view(s.out, n);
      return HttpError::None;
    }
    if (rc == Z_BUF_ERROR && s.zlib.avail_in > 0)
      return Fail(HttpError::Encoding, std::string("treść ") + kind + " uszkodzona");
    s.full = false;
  }
}

HttpError BodyDecoder::Finish() {
  if (failed_ != HttpError::None) return failed_;
  const Stream& s = *stream_;
  switch (s.kind) {
    case Kind::Plain:
      return HttpError::None;
    case Kind::Unknown:
      return Fail(HttpError::Encoding, Unrequested(s.name));
    case Kind::Gzip:
    case Kind::Deflate:
      // An empty body stays an empty body; a stream begun must have reached its end.
      if (!s.any || s.ended) return HttpError::None;
      return Fail(HttpError::Encoding,
                  std::string("treść ") + CompressedName(s.kind) + " urwana przed końcem strumienia");
  }
  return HttpError::None;
}

}  // namespace paczki::platform
