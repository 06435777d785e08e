// The portable parts of both HTTP clients: the clients' error codes, the watch over a request's
// bounds, and the decoding of compressed bodies within the size bound (WinHTTP's path, which runs
// natively only here).
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/http_transfer.h"
#include "shipx_standin/server.h"

namespace paczki::platform {
namespace {

using std::chrono::milliseconds;

// Checks the parts of an HTTP transfer that need no network: turning client error codes into
// HttpBlad, judging a request's pace and decoding its body. HttpBlad::Brak means "no error, carry
// on" in all of them, so the loops here stop at the first other value. The watch is told of
// received bytes with Przyjeto and then asked for a verdict with Sprawdz, on times the test makes
// up. The decoder is fed through Dodaj and closed with Koniec, which must be asked before a body
// counts as whole.
TEST(HttpTransfer, CurlCodes) {
  const struct {
    CURLcode kod;
    HttpBlad blad;
  } cases[] = {
      {CURLE_OK, HttpBlad::Brak},
      {CURLE_UNSUPPORTED_PROTOCOL, HttpBlad::Adres},
      {CURLE_URL_MALFORMAT, HttpBlad::Adres},
      {CURLE_COULDNT_RESOLVE_HOST, HttpBlad::Nazwa},
      {CURLE_COULDNT_RESOLVE_PROXY, HttpBlad::Nazwa},
      {CURLE_COULDNT_CONNECT, HttpBlad::Polaczenie},
      {CURLE_SSL_CONNECT_ERROR, HttpBlad::Tls},
      {CURLE_PEER_FAILED_VERIFICATION, HttpBlad::Tls},
      {CURLE_SSL_CACERT_BADFILE, HttpBlad::Tls},
      {CURLE_OPERATION_TIMEDOUT, HttpBlad::Termin},
      {CURLE_ABORTED_BY_CALLBACK, HttpBlad::Predkosc},
      {CURLE_FILESIZE_EXCEEDED, HttpBlad::Rozmiar},
      {CURLE_BAD_CONTENT_ENCODING, HttpBlad::Kodowanie},
      {CURLE_PARTIAL_FILE, HttpBlad::Przerwane},
      {CURLE_GOT_NOTHING, HttpBlad::Przerwane},
      {CURLE_RECV_ERROR, HttpBlad::Przerwane},
      {CURLE_WEIRD_SERVER_REPLY, HttpBlad::Przerwane},
      {CURLE_WRITE_ERROR, HttpBlad::Inny},  // the backend tells its own size refusal apart
      {CURLE_TOO_MANY_REDIRECTS, HttpBlad::Inny},
  };
  for (const auto& c : cases) EXPECT_EQ(BladCurl(c.kod), c.blad) << c.kod;
}

// Zero is success, and codes outside the named groups fall to Inny, here 8, 12004 and 12156.
TEST(HttpTransfer, WinHttpCodes) {
  // The values of winhttp.h's ERROR_WINHTTP_* (the DLL's build checks the same against the header).
  const struct {
    std::uint32_t kod;
    HttpBlad blad;
  } cases[] = {
      {0, HttpBlad::Brak},          {12002, HttpBlad::Termin},    {12005, HttpBlad::Adres},
      {12006, HttpBlad::Adres},     {12007, HttpBlad::Nazwa},     {12029, HttpBlad::Polaczenie},
      {12030, HttpBlad::Przerwane}, {12152, HttpBlad::Przerwane}, {12017, HttpBlad::Przerwane},
      {12175, HttpBlad::Tls},       {12157, HttpBlad::Tls},       {12045, HttpBlad::Tls},
      {12038, HttpBlad::Tls},       {12037, HttpBlad::Tls},       {12169, HttpBlad::Tls},
      {8, HttpBlad::Inny},          {12004, HttpBlad::Inny},      {12156, HttpBlad::Inny},
  };
  for (const auto& c : cases) EXPECT_EQ(BladWinHttp(c.kod), c.blad) << c.kod;
}

TEST(HttpTransfer, TheWatchEndsADeadRequestASlowOneAndOnePastItsDeadline) {
  HttpGranice g;
  // With these bounds a window of 1000 ms needs 100 bytes, and the deadline comes after ten
  // windows.
  g.termin = milliseconds(10000);
  g.okno = milliseconds(1000);
  g.predkosc = 100;  // 100 bytes in each second
  struct Step {
    // Counted from the start of the request, not from the step before.
    int atMs;  // when the bytes arrive and the check is made
    std::uint64_t bytes;
  };
  const struct {
    const char* name;
    // In the steady case 60 + 40 bytes fill the first window exactly, which is enough. A check at
    // 3000 ms after one at 1000 ms covers two windows and needs 200 bytes together: 200 passes and
    // 199 does not. Silence is no fault at 999 ms, as the first window has not ended, but is one
    // at 1000 ms.
    std::vector<Step> steps;
    HttpBlad expected;
  } cases[] = {
      {"steady at the rate", {{500, 60}, {1000, 40}, {1500, 100}, {2000, 0}, {9999, 800}}, HttpBlad::Brak},
      {"silent from the start", {{999, 0}, {1000, 0}}, HttpBlad::Predkosc},
      {"one byte short in the second window", {{1000, 100}, {2000, 99}}, HttpBlad::Predkosc},
      {"a late check judges the windows together", {{1000, 100}, {3000, 200}}, HttpBlad::Brak},
      {"a late check after too little", {{1000, 100}, {3000, 199}}, HttpBlad::Predkosc},
      {"at the deadline, however fast", {{9999, 100000}, {10000, 100000}}, HttpBlad::Termin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An invented time, so no real time passes and a loaded machine cannot change a verdict.
    const auto t0 = StrazTransferu::Zegar::time_point{} + std::chrono::hours(1);
    StrazTransferu straz(g, t0);
    HttpBlad last = HttpBlad::Brak;
    for (const auto& s : c.steps) {
      // Bytes are reported before the check, so those arriving just as a window ends still count
      // for it.
      straz.Przyjeto(s.bytes);
      last = straz.Sprawdz(t0 + milliseconds(s.atMs));
      if (last != HttpBlad::Brak) break;
    }
    EXPECT_EQ(last, c.expected);
  }
  // A wait lasts until the next window ends, or the deadline, whichever comes first.
  const auto t0 = StrazTransferu::Zegar::time_point{} + std::chrono::hours(1);
  StrazTransferu straz(g, t0);
  // The first window ends at 1000 ms, so 750 ms are left at 250 ms.
  EXPECT_EQ(straz.DoKontroli(t0 + milliseconds(250)), milliseconds(750));
  straz.Przyjeto(100);
  EXPECT_EQ(straz.Sprawdz(t0 + milliseconds(1000)), HttpBlad::Brak);
  // The passed check opened a new window that ends at 2000 ms, which makes the next wait a full
  // 1000 ms.
  EXPECT_EQ(straz.DoKontroli(t0 + milliseconds(1000)), milliseconds(1000));
  HttpGranice tylkoTermin;
  tylkoTermin.termin = milliseconds(300);
  // Here the deadline at 300 ms decides: 300 - 100 = 200 ms.
  EXPECT_EQ(StrazTransferu(tylkoTermin, t0).DoKontroli(t0 + milliseconds(100)), milliseconds(200));
  // At 400 ms the deadline is 100 ms past, yet the wait is 1 ms and never zero or negative.
  EXPECT_EQ(StrazTransferu(tylkoTermin, t0).DoKontroli(t0 + milliseconds(400)), milliseconds(1));
}

// The body through the decoder in pieces of `piece` bytes (1: byte by byte).
struct Decoded {
  HttpBlad blad;
  std::string body;
};
// Feeds the body as a client would, stopping at the first error. The piece must be above zero or
// the loop would not advance, and the last one may be shorter than the rest.
Decoded Decode(const std::string& encoding, const std::string& sent, std::size_t limit, std::size_t piece) {
  Decoded d{HttpBlad::Brak, {}};
  Rozpakowanie r(encoding, limit, d.body);
  for (std::size_t at = 0; at < sent.size() && d.blad == HttpBlad::Brak; at += piece)
    d.blad = r.Dodaj(sent.data() + at, std::min(piece, sent.size() - at));
  // A stream cut short can decode without error as far as it goes, so only the question at the end
  // finds that the rest is missing.
  if (d.blad == HttpBlad::Brak) d.blad = r.Koniec();
  return d;
}

TEST(HttpTransfer, CompressedBodiesDecodeWithinTheBound) {
  const std::string page = shipx_standin::ReadFile(shipx_standin::DataDir() + "/points-pl-page1-per500.json");
  const std::string gzip = shipx_standin::Compress(page, "gzip");
  const std::string zlib = shipx_standin::Compress(page, "deflate");
  // The zlib format puts 2 bytes before the deflate stream and a 4-byte checksum after it, hence 6
  // bytes less, starting at offset 2. Servers send either form under the name "deflate", so both
  // are tried.
  const std::string bare = zlib.substr(2, zlib.size() - 6);  // the deflate stream without zlib's frame
  std::string corrupt = gzip;
  // Inverting all bits is sure to change the byte, whatever it was.
  corrupt[corrupt.size() / 2] = static_cast<char>(~corrupt[corrupt.size() / 2]);
  const std::size_t bound = 2u << 20;
  const struct {
    const char* name;
    std::string encoding;
    std::string sent;
    std::size_t limit;
    HttpBlad blad;
  } cases[] = {
      {"plain", "", page, bound, HttpBlad::Brak},
      {"identity", "identity", page, bound, HttpBlad::Brak},
      {"gzip", "gzip", gzip, bound, HttpBlad::Brak},
      {"x-gzip, as some servers name it", "X-Gzip", gzip, bound, HttpBlad::Brak},
      {"deflate in the zlib format", "deflate", zlib, bound, HttpBlad::Brak},
      {"deflate bare", "deflate", bare, bound, HttpBlad::Brak},
      {"plain, one byte past the bound", "", page, page.size() - 1, HttpBlad::Rozmiar},
      {"gzip, one byte past the bound once decoded", "gzip", gzip, page.size() - 1, HttpBlad::Rozmiar},
      {"a bomb", "gzip", shipx_standin::GzipOfBlanks(1u << 30), bound, HttpBlad::Rozmiar},
      {"an encoding not asked for", "br", gzip, bound, HttpBlad::Kodowanie},
      {"gzip damaged", "gzip", corrupt, bound, HttpBlad::Kodowanie},
      {"gzip cut short", "gzip", gzip.substr(0, gzip.size() / 2), bound, HttpBlad::Kodowanie},
      {"gzip that is plain text", "gzip", page, bound, HttpBlad::Kodowanie},
  };
  for (const auto& c : cases) {
    // The result must not depend on how the network cuts the body: large pieces, pieces of 8192
    // bytes and single bytes give the same verdict.
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{8192}, std::size_t{1}}) {
      if (piece == 1 && c.sent.size() > 200000) continue;  // byte by byte only for the small ones
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Decoded d = Decode(c.encoding, c.sent, c.limit, piece);
      EXPECT_EQ(d.blad, c.blad);
      if (c.blad == HttpBlad::Brak) {
        EXPECT_TRUE(d.body == page);
      }
      // Holds for the failing cases too: a bomb that would unpack to 1 GiB may leave no more than
      // the 2 MiB bound in the body.
      EXPECT_LE(d.body.size(), c.limit);
    }
  }
  // Byte by byte through the frames' edges, and an empty compressed body stays empty.
  EXPECT_EQ(Decode("gzip", shipx_standin::Compress("{}", "gzip"), 10, 1).body, "{}");
  EXPECT_EQ(Decode("deflate", shipx_standin::Compress("{}", "deflate"), 10, 1).body, "{}");
  EXPECT_EQ(Decode("gzip", "", 10, 1).blad, HttpBlad::Brak);
  // The letter x is 0x78, a usual first byte of a zlib stream, so this is a frame that breaks off
  // after one byte. It must not pass for an empty body.
  EXPECT_EQ(Decode("deflate", "x", 10, 1).blad, HttpBlad::Kodowanie);
}

}  // namespace
}  // namespace paczki::platform
