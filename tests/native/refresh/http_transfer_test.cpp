// The portable parts of both HTTP clients: the clients' error codes, the watch over a request's
// bounds, the decoding of bodies within the size bound, and the rule of the redirects followed.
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

// Each row pairs one libcurl result with the error the caller sees. No row yields Rate or
// Redirect: in the tests below those come from TransferWatch and ResolveRedirect, not from a curl
// code.
TEST(HttpTransfer, CurlCodes) {
  const struct {
    CURLcode code;
    HttpError error;
  } cases[] = {
      {CURLE_OK, HttpError::None},
      {CURLE_UNSUPPORTED_PROTOCOL, HttpError::Address},
      {CURLE_URL_MALFORMAT, HttpError::Address},
      {CURLE_COULDNT_RESOLVE_HOST, HttpError::Name},
      {CURLE_COULDNT_RESOLVE_PROXY, HttpError::Name},
      {CURLE_COULDNT_CONNECT, HttpError::Connection},
      {CURLE_SSL_CONNECT_ERROR, HttpError::Tls},
      {CURLE_PEER_FAILED_VERIFICATION, HttpError::Tls},
      {CURLE_SSL_CACERT_BADFILE, HttpError::Tls},
      {CURLE_OPERATION_TIMEDOUT, HttpError::Deadline},
      {CURLE_ABORTED_BY_CALLBACK, HttpError::Other},  // the library calls back nothing that aborts
      {CURLE_FILESIZE_EXCEEDED, HttpError::Size},
      {CURLE_BAD_CONTENT_ENCODING, HttpError::Encoding},
      {CURLE_PARTIAL_FILE, HttpError::Broken},
      {CURLE_GOT_NOTHING, HttpError::Broken},
      {CURLE_RECV_ERROR, HttpError::Broken},
      {CURLE_WEIRD_SERVER_REPLY, HttpError::Broken},
      {CURLE_WRITE_ERROR, HttpError::Other},
      {CURLE_TOO_MANY_REDIRECTS, HttpError::Other},
  };
  // The code is streamed because the loop sets no trace, so a failure would not otherwise say
  // which row it came from.
  for (const auto& c : cases) EXPECT_EQ(CurlError(c.code), c.error) << c.code;
}

TEST(HttpTransfer, WinHttpCodes) {
  // The values of winhttp.h's ERROR_WINHTTP_* (the DLL's build checks the same against the header).
  const struct {
    // Plain numbers keep this table building where winhttp.h is not available.
    std::uint32_t code;
    HttpError error;
  } cases[] = {
      {0, HttpError::None},        {12002, HttpError::Deadline}, {12005, HttpError::Address},
      {12006, HttpError::Address}, {12007, HttpError::Name},     {12029, HttpError::Connection},
      {12030, HttpError::Broken},  {12152, HttpError::Broken},   {12017, HttpError::Broken},
      {12175, HttpError::Tls},     {12157, HttpError::Tls},      {12045, HttpError::Tls},
      {12038, HttpError::Tls},     {12037, HttpError::Tls},      {12169, HttpError::Tls},
      {8, HttpError::Other},       {12004, HttpError::Other},    {12156, HttpError::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(WinHttpError(c.code), c.error) << c.code;
}

// The watch is given the time as an argument, so ten seconds of transfer are played through
// without any waiting.
TEST(HttpTransfer, TheWatchEndsADeadRequestASlowOneAndOnePastItsDeadline) {
  HttpLimits g;
  g.deadline = milliseconds(10000);
  g.window = milliseconds(1000);
  // With a window of one second this makes a quota of 100 bytes per window, which is the figure
  // the steps below are built around.
  g.minRate = 100;  // 100 bytes in each second
  struct Step {
    // Counted from the start of the request, not from the step before.
    int atMs;  // when the bytes arrive and the check is made
    // New bytes since the step before, not a running total.
    std::uint64_t bytes;
  };
  // The first window of the steady case gets 60 + 40 = 100 bytes and just passes, while 99 in a
  // second window fails. A check that comes late covers every window that ended since the last
  // one: from 1000 to 3000 ms two windows need 200 bytes together, so 200 passes and 199 does not.
  // At 10000 ms the deadline ends the request whatever its rate was, while 9999 ms is still in
  // time.
  const struct {
    const char* name;
    std::vector<Step> steps;
    // The first failure met, or None when every step passes.
    HttpError expected;
  } cases[] = {
      {"steady at the rate", {{500, 60}, {1000, 40}, {1500, 100}, {2000, 0}, {9999, 800}}, HttpError::None},
      {"silent from the start", {{999, 0}, {1000, 0}}, HttpError::Rate},
      {"one byte short in the second window", {{1000, 100}, {2000, 99}}, HttpError::Rate},
      {"a late check judges the windows together", {{1000, 100}, {3000, 200}}, HttpError::None},
      {"a late check after too little", {{1000, 100}, {3000, 199}}, HttpError::Rate},
      {"at the deadline, however fast", {{9999, 100000}, {10000, 100000}}, HttpError::Deadline},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An arbitrary fixed start; only the distances from it matter.
    const auto t0 = TransferWatch::Clock::time_point{} + std::chrono::hours(1);
    TransferWatch watch(g, t0);
    HttpError last = HttpError::None;
    for (const auto& s : c.steps) {
      // Bytes are reported before the check at the same moment, so those arriving exactly as a
      // window ends still count in it. Checked first, the steady case would have 60 of its 100
      // bytes at 1000 ms and fail.
      watch.Received(s.bytes);
      last = watch.Check(t0 + milliseconds(s.atMs));
      // A request is over at its first failure, and a later step must not overwrite the result.
      if (last != HttpError::None) break;
    }
    EXPECT_EQ(last, c.expected);
  }
  // A wait lasts until the next window ends, or the deadline, whichever comes first.
  const auto t0 = TransferWatch::Clock::time_point{} + std::chrono::hours(1);
  TransferWatch watch(g, t0);
  // The window ends at 1000 ms, so 750 ms are left at 250 ms; the deadline at 10000 ms is further
  // off.
  EXPECT_EQ(watch.UntilCheck(t0 + milliseconds(250)), milliseconds(750));
  // The full quota for the first window, without which the next check would give Rate instead of
  // opening a new window.
  watch.Received(100);
  EXPECT_EQ(watch.Check(t0 + milliseconds(1000)), HttpError::None);
  // The check has moved the watch on to the window that ends at 2000 ms, so a whole window is
  // left.
  EXPECT_EQ(watch.UntilCheck(t0 + milliseconds(1000)), milliseconds(1000));
  HttpLimits deadlineOnly;
  deadlineOnly.deadline = milliseconds(300);
  // The other limits keep their defaults, and the deadline decides: 300 - 100 = 200 ms.
  EXPECT_EQ(TransferWatch(deadlineOnly, t0).UntilCheck(t0 + milliseconds(100)), milliseconds(200));
  // Already 100 ms past the deadline, the wait is still 1 ms, never zero or negative.
  EXPECT_EQ(TransferWatch(deadlineOnly, t0).UntilCheck(t0 + milliseconds(400)), milliseconds(1));
}

// The body through the decoder in pieces of `piece` bytes (1: byte by byte), each decoded piece
// taken before the next bytes go in, as the request does.
struct Decoded {
  HttpError error;
  // Everything decoded before the end or the failure, so it may be partly filled when there is an
  // error.
  std::string body;
  std::string words;
};
Decoded Decode(const std::string& encoding, const std::string& sent, std::size_t limit, std::size_t piece) {
  Decoded d{HttpError::None, {}, {}};
  BodyDecoder decoder(encoding, limit);
  // Takes pieces until the decoder gives an empty one without an error, which means it needs more
  // input. The result goes straight into d.error, and that is what stops the feeding loop.
  const auto drain = [&] {
    std::string_view out;
    while ((d.error = decoder.Next(out)) == HttpError::None && !out.empty()) d.body.append(out);
  };
  // Feeding stops at the first error. With nothing sent the loop never runs, and Finish alone
  // judges the empty body.
  for (std::size_t at = 0; at < sent.size() && d.error == HttpError::None; at += piece) {
    decoder.Feed(std::string_view(sent).substr(at, piece));
    drain();
  }
  // Only the end of the input shows that a stream was cut short, so Finish must come after the
  // last piece is drained. It is skipped after an earlier error, which would otherwise be
  // replaced.
  if (d.error == HttpError::None) d.error = decoder.Finish();
  d.words = decoder.failure();
  return d;
}

TEST(HttpTransfer, BodiesDecodeWithinTheBoundAndEndWhereTheirStreamEnds) {
  const std::string page = shipx_standin::ReadFile(shipx_standin::DataDir() + "/points-pl-page1-per500.json");
  const std::string gzip = shipx_standin::Compress(page, "gzip");
  const std::string zlib = shipx_standin::Compress(page, "deflate");
  // Leaves out the 2-byte zlib header in front and the 4-byte checksum behind: of 100 bytes, those
  // at 2 to 95 remain.
  const std::string bare = zlib.substr(2, zlib.size() - 6);  // the deflate stream without zlib's frame
  std::string corrupt = gzip;
  // Inverting every bit guarantees that the byte changes. Being in the middle, it leaves the gzip
  // header and trailer intact, so the damage is in the compressed data.
  corrupt[corrupt.size() / 2] = static_cast<char>(~corrupt[corrupt.size() / 2]);
  // 2 MiB, which the page must fit into and the 1 GiB of blanks must exceed.
  const std::size_t bound = 2u << 20;
  const char* kDamaged = "treść gzip uszkodzona";
  const char* kCut = "treść gzip urwana przed końcem strumienia";
  const char* kAfter = "bajty po końcu strumienia gzip";
  // A gzip trailer is 8 bytes, and losing all of it or just the last one counts as cut short, even
  // though the data itself is complete. Bytes after the trailer are refused too, zeros included. A
  // lone 0x1f is the exception in its words: it could begin another member, so it is reported as a
  // cut stream and not as trailing bytes.
  const struct {
    const char* name;
    std::string encoding;
    std::string sent;
    // The most bytes the decoded body may have; a page one byte larger is refused.
    std::size_t limit;
    HttpError error;
    const char* words;  // the start of the decoder's words for a failure
  } cases[] = {
      {"plain", "", page, bound, HttpError::None, ""},
      {"identity", "identity", page, bound, HttpError::None, ""},
      {"gzip", "gzip", gzip, bound, HttpError::None, ""},
      {"x-gzip, as some servers name it", "X-Gzip", gzip, bound, HttpError::None, ""},
      {"gzip in three members, each decoded in turn", "gzip", shipx_standin::GzipMembers(page, 3), bound,
       HttpError::None, ""},
      {"deflate in the zlib format", "deflate", zlib, bound, HttpError::None, ""},
      {"deflate bare", "deflate", bare, bound, HttpError::None, ""},
      {"plain, one byte past the bound", "", page, page.size() - 1, HttpError::Size, "treść większa niż"},
      {"gzip, one byte past the bound once decoded", "gzip", gzip, page.size() - 1, HttpError::Size,
       "treść po rozpakowaniu większa niż"},
      {"a bomb", "gzip", shipx_standin::GzipOfBlanks(1u << 30), bound, HttpError::Size,
       "treść po rozpakowaniu większa niż"},
      {"an encoding not asked for", "br", gzip, bound, HttpError::Encoding, "kodowanie treści br"},
      {"gzip damaged", "gzip", corrupt, bound, HttpError::Encoding, kDamaged},
      {"gzip cut short", "gzip", gzip.substr(0, gzip.size() / 2), bound, HttpError::Encoding, kCut},
      {"gzip without its trailer", "gzip", gzip.substr(0, gzip.size() - 8), bound, HttpError::Encoding, kCut},
      {"gzip without the last byte of its trailer", "gzip", gzip.substr(0, gzip.size() - 1), bound,
       HttpError::Encoding, kCut},
      {"gzip followed by text", "gzip", gzip + "\n{\"more\":1}", bound, HttpError::Encoding, kAfter},
      {"gzip followed by zeros", "gzip", gzip + std::string(4, '\0'), bound, HttpError::Encoding, kAfter},
      {"gzip followed by a member's first byte alone", "gzip", gzip + "\x1f", bound, HttpError::Encoding,
       kCut},
      {"gzip that is plain text", "gzip", page, bound, HttpError::Encoding, kDamaged},
      {"deflate followed by text", "deflate", zlib + "x", bound, HttpError::Encoding,
       "bajty po końcu strumienia deflate"},
      {"deflate without its checksum", "deflate", zlib.substr(0, zlib.size() - 4), bound, HttpError::Encoding,
       "treść deflate urwana przed końcem strumienia"},
  };
  for (const auto& c : cases) {
    // The piece size must not change the outcome: nearly everything at once, a usual buffer, and
    // single bytes that split every header and trailer.
    for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{8192}, std::size_t{1}}) {
      // It is the size as sent that counts here, not the decoded size.
      if (piece == 1 && c.sent.size() > 200000) continue;  // byte by byte only for the small ones
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      const Decoded d = Decode(c.encoding, c.sent, c.limit, piece);
      EXPECT_EQ(d.error, c.error) << d.words;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test;
      // empty expected words match anything.
      EXPECT_EQ(d.words.rfind(c.words, 0), 0u) << d.words;
      if (c.error == HttpError::None) {
        // Compared as a bool so that a mismatch does not print two whole pages.
        EXPECT_TRUE(d.body == page);
      }
      // Holds for failures as well: what was handed out before a Size error must already be within
      // the bound.
      EXPECT_LE(d.body.size(), c.limit);
    }
  }
  // Byte by byte through the frames' edges, and an empty compressed body stays empty.
  EXPECT_EQ(Decode("gzip", shipx_standin::Compress("{}", "gzip"), 10, 1).body, "{}");
  // Seven members for a text of seven bytes, so member boundaries fall all through the body.
  EXPECT_EQ(Decode("gzip", shipx_standin::GzipMembers("{\"a\":1}", 7), 10, 1).body, "{\"a\":1}");
  EXPECT_EQ(Decode("deflate", shipx_standin::Compress("{}", "deflate"), 10, 1).body, "{}");
  EXPECT_EQ(Decode("gzip", "", 10, 1).error, HttpError::None);
  // The letter x is 0x78, the usual first byte of a zlib header, so this is a stream that stops
  // inside its header.
  EXPECT_EQ(Decode("deflate", "x", 10, 1).error, HttpError::Encoding);
}

// Which Location a request follows and where it leads: relative ones resolve against the address
// asked, as a browser resolves them; the protection never falls.
// Both clients take a length of 1 to 19 digits alone; anything else leaves the body to its end.
TEST(HttpTransfer, AContentLengthIsDigitsAlone) {
  EXPECT_EQ(ContentLength("0"), 0u);
  EXPECT_EQ(ContentLength("1548632"), 1548632u);
  // Nineteen digits always fit in 64 bits, so the length limit alone rules out overflow. The
  // 20-digit value below would fit as well, yet it is refused for its length.
  EXPECT_EQ(ContentLength("9999999999999999999"), 9999999999999999999u);
  for (const char* bad : {"", "+5", "-1", "5 ", "0x10", "1e3", "12345678901234567890"})
    EXPECT_EQ(ContentLength(bad), std::nullopt) << bad;
}

TEST(HttpTransfer, TheRedirectRule) {
  const std::string from = "https://api.example.pl/v1/points?page=2&per_page=500";
  const struct {
    const char* why;
    std::string from;
    std::string location;
    std::string url;  // "" when refused
    const char* words;
  } cases[] = {
      {"absolute, https to https", from, "https://api2.example.pl:8443/v1/points?page=2",
       "https://api2.example.pl:8443/v1/points?page=2", ""},
      {"the scheme in capitals", from, "HTTPS://api2.example.pl/x", "https://api2.example.pl/x", ""},
      {"http to https raises the protection", "http://a.pl/v1/points", "https://a.pl/v1/points",
       "https://a.pl/v1/points", ""},
      {"http to http", "http://a.pl/v1/points", "http://b.pl/p", "http://b.pl/p", ""},
      {"scheme-relative keeps the scheme", from, "//api2.example.pl/v2/points",
       "https://api2.example.pl/v2/points", ""},
      {"scheme-relative from http stays http", "http://a.pl/x", "//b.pl/y", "http://b.pl/y", ""},
      {"an absolute path keeps host and port", "http://127.0.0.1:8080/v1/points?page=1", "/v2/points?page=1",
       "http://127.0.0.1:8080/v2/points?page=1", ""},
      {"a relative path replaces the last segment", from, "places?page=2",
       "https://api.example.pl/v1/places?page=2", ""},
      {"dot segments go", from, "../../v2/./points", "https://api.example.pl/v2/points", ""},
      {"more .. than segments stays at the root", from, "../../../../x", "https://api.example.pl/x", ""},
      {"a query alone keeps the path", from, "?page=3", "https://api.example.pl/v1/points?page=3", ""},
      {"the fragment is never sent", from, "/v1/points?page=2#top", "https://api.example.pl/v1/points?page=2",
       ""},
      {"a host without a path gets /", from, "https://api2.example.pl", "https://api2.example.pl/", ""},
      {"spaces around it are the header's", from, "  /v1/x\r\n", "https://api.example.pl/v1/x", ""},
      {"bytes above 127 are escaped", from, "/punkty/Łódź",
       "https://api.example.pl/punkty/%C5%81%C3%B3d%C5%BA", ""},
      {"https to http lowers it", from, "http://api.example.pl/v1/points", "",
       "przekierowanie z https na http"},
      {"https to http in capitals", from, "HTTP://api.example.pl/", "", "przekierowanie z https na http"},
      {"no Location", from, "", "", "przekierowanie bez adresu"},
      {"blank Location", from, "   ", "", "przekierowanie bez adresu"},
      {"another scheme", from, "ftp://api.example.pl/points", "",
       "przekierowanie pod adres, który nie jest http"},
      {"a script", from, "javascript:alert(1)", "", "przekierowanie pod adres, który nie jest http"},
      {"no host", from, "https:///v1/points", "", "przekierowanie pod niepoprawny adres"},
      {"a space inside", from, "/v1/po ints", "", "przekierowanie pod niepoprawny adres"},
      {"a control character", from, "/v1/\x01points", "", "przekierowanie pod niepoprawny adres"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const RedirectTarget t = ResolveRedirect(c.from, c.location);
    EXPECT_EQ(t.url, c.url);
    // An empty expected address marks a refusal, and each refusal carries the same error; only the
    // words tell the reasons apart.
    EXPECT_EQ(t.error, c.url.empty() ? HttpError::Redirect : HttpError::None);
    EXPECT_EQ(t.words.rfind(c.words, 0), 0u) << t.words;
  }
  for (const int status : {301, 302, 303, 307, 308}) EXPECT_TRUE(IsFollowedRedirect(status)) << status;
  // 300 and 304 are in the 3xx range but are not followed, so being 3xx is not enough.
  for (const int status : {200, 300, 304, 305, 306, 309, 400})
    EXPECT_FALSE(IsFollowedRedirect(status)) << status;
}

}  // namespace
}  // namespace paczki::platform
