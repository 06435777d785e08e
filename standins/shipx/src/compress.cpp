// The stand-in's compressed answers, through zlib.
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "shipx_standin/server.h"

namespace shipx_standin {
namespace {

// windowBits of deflateInit2: 15 + 16 writes a gzip wrapper, 15 the zlib one.
class Deflater {
 public:
  explicit Deflater(int window_bits, int level = Z_DEFAULT_COMPRESSION) {
    if (deflateInit2(&stream_, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::runtime_error("deflateInit2 failed");
  }
  // Frees zlib's state even when Add throws halfway. The class can't be copied, since a copy's
  // destructor would free the same state again.
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Appends to `out` what zlib releases for this piece. Pass `last` once, with the final piece. A
  // full output block means more may be waiting, so the loop goes on, and with `last` it runs
  // until the trailer is written.
  void Add(const char* data, std::size_t size, bool last, std::string& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(size);
    int rc;
    do {
      const std::size_t before = out.size();
      out.resize(before + 65536);
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
      stream_.avail_out = 65536;
      rc = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
      // Z_BUF_ERROR passes here: it comes when the round before filled its block exactly and
      // nothing was left.
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      out.resize(before + 65536 - stream_.avail_out);
    } while (stream_.avail_out == 0 || (last && rc != Z_STREAM_END));
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::string Compress(const std::string& text, const std::string& encoding) {
  int bits;
  if (encoding == "gzip")
    bits = 15 + 16;
  else if (encoding == "deflate")
    bits = 15;
  else
    throw std::invalid_argument("no such encoding: " + encoding);
  Deflater d(bits);
  std::string out;
  out.reserve(text.size() / 8 + 1024);
  d.Add(text.data(), text.size(), true, out);
  return out;
}

std::string GzipMembers(const std::string& text, int members) {
  std::string out;
  const std::size_t n = static_cast<std::size_t>(std::max(members, 1));
  for (std::size_t i = 0; i < n; ++i) {
    // Multiplying before dividing leaves no gap: 10 bytes in 3 members are cut at 0, 3, 6 and 10.
    const std::size_t from = text.size() * i / n;
    out += Compress(text.substr(from, text.size() * (i + 1) / n - from), "gzip");
  }
  return out;
}

std::string GzipOfBlanks(std::uint64_t size) {
  Deflater d(15 + 16, Z_BEST_COMPRESSION);
  const std::string blanks(1 << 20, ' ');
  std::string out;
  // `size` is reduced before Add, so the last block carries the finishing flag: 2.5 MiB goes in as
  // 1, 1 and 0.5 MiB.
  while (size > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, blanks.size()));
    size -= n;
    d.Add(blanks.data(), n, size == 0, out);
  }
  // Size 0 never enters the loop, but the answer must still be a complete gzip stream of nothing.
  if (out.empty()) d.Add(nullptr, 0, true, out);
  return out;
}

}  // namespace shipx_standin
