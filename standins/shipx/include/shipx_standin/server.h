// A stand-in for the ShipX points service: a local HTTP/1.1 server (loopback only) that answers
// GET /v1/points?page=N&per_page=M from pages held in memory, records every request it got and
// fails chosen pages on demand. Pages come from files (the real page in data/) or are generated
// from a real page at any total (names made unique), so a benchmark can ask for 100,000 points.
// A request that accepts gzip or deflate gets its page compressed (unless compression is off), and
// the server can hold its sending to a rate and wait before each answer's first byte, as a real link
// and service would.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shipx_standin {

// One request as it arrived.
struct Request {
  std::string method;                                        // "GET"
  std::string path;                                          // "/v1/points"
  std::string query;                                         // "page=1&per_page=500", as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::optional<int> page;                                   // the query's page, when a number
  std::optional<int> per_page;

  // The value of the first header of that name (compared without regard to case).
  std::optional<std::string> header(const std::string& name) const;
};

enum class FaultKind {
  EmptyBody,         // 200 with no body
  ErrorStatus,       // `status` with `body` (a JSON object of the service's error form by default)
  BrokenConnection,  // the headers announce the whole page, half of it is sent, the socket closes
  Slow,              // the page itself, after `delay`
  Trickle,           // the whole answer, headers included, `bytes` bytes (at least 1) every `delay`
  BodyTrickle,       // the headers at once (framed as `framing` says), then the page `bytes` bytes
                     // every `delay`; with `first_at_once` the first `bytes` of it with the headers
  EndlessBody,       // 200 without a length, then a body of points that never ends
  EndlessChunkSize,  // 200 chunked, then a chunk-size line that never ends, at full speed (for at
                     // most kEndlessFor, so that a client that cannot stop reading does not spin on)
  Redirect,          // `status` (302 unless 3xx) to `location`, with the page itself as the body;
                     // the first `times` requests of the page only, when `times` is not 0
  GzipBomb,          // 200, Content-Encoding gzip whatever was asked, `bytes` blanks once decoded
  GzipMembers,       // the page gzipped in `bytes` members one after the other (valid gzip)
  GzipCut,           // the page gzipped without its last `bytes` bytes (the trailer's, when 8 or fewer)
  GzipTrailing,      // the page gzipped, then `body` after the stream's end
};

// How a BodyTrickle's body is framed: Content-Length, none (the connection closes after it), or
// chunked (each step of `bytes` its own chunk).
enum class Framing { Length, Close, Chunked };

// The most an EndlessChunkSize answer lasts.
inline constexpr std::chrono::seconds kEndlessFor{10};

struct Fault {
  FaultKind kind = FaultKind::EmptyBody;
  int status = 500;
  std::string body;  // ErrorStatus; empty gives {"status":N,"error":"...","message":"..."}; GzipTrailing
  std::chrono::milliseconds delay{0};
  std::uint64_t bytes = 0;  // Trickle, BodyTrickle: bytes per step; GzipBomb: the decoded size; GzipMembers:
                            // the members; GzipCut: the bytes cut
  std::string location;     // Redirect
  int times = 0;            // Redirect: how many requests it answers (0: all)
  Framing framing = Framing::Length;  // BodyTrickle
  bool first_at_once = true;          // BodyTrickle

  static Fault Empty() { return Make(FaultKind::EmptyBody, 200); }
  static Fault Status(int status, std::string body = {}) {
    Fault f = Make(FaultKind::ErrorStatus, status);
    f.body = std::move(body);
    return f;
  }
  static Fault Broken() { return Make(FaultKind::BrokenConnection, 200); }
  static Fault Slowly(std::chrono::milliseconds delay) {
    Fault f = Make(FaultKind::Slow, 200);
    f.delay = delay;
    return f;
  }
  static Fault Trickling(std::chrono::milliseconds every, std::uint64_t bytes = 1) {
    Fault f = Make(FaultKind::Trickle, 200);
    f.delay = every;
    f.bytes = bytes;
    return f;
  }
  static Fault BodyTrickling(std::chrono::milliseconds every, std::uint64_t bytes, Framing framing,
                             bool firstAtOnce = true) {
    Fault f = Make(FaultKind::BodyTrickle, 200);
    f.delay = every;
    f.bytes = bytes;
    f.framing = framing;
    f.first_at_once = firstAtOnce;
    return f;
  }
  static Fault Endless() { return Make(FaultKind::EndlessBody, 200); }
  static Fault EndlessChunkSize() { return Make(FaultKind::EndlessChunkSize, 200); }
  static Fault RedirectTo(std::string location, int status = 302, int times = 0) {
    Fault f = Make(FaultKind::Redirect, status);
    f.location = std::move(location);
    f.times = times;
    return f;
  }
  static Fault Bomb(std::uint64_t decoded_size) {
    Fault f = Make(FaultKind::GzipBomb, 200);
    f.bytes = decoded_size;
    return f;
  }
  static Fault GzipInMembers(std::uint64_t members) {
    Fault f = Make(FaultKind::GzipMembers, 200);
    f.bytes = members;
    return f;
  }
  static Fault GzipWithoutLast(std::uint64_t bytes) {
    Fault f = Make(FaultKind::GzipCut, 200);
    f.bytes = bytes;
    return f;
  }
  static Fault GzipFollowedBy(std::string after) {
    Fault f = Make(FaultKind::GzipTrailing, 200);
    f.body = std::move(after);
    return f;
  }

 private:
  static Fault Make(FaultKind kind, int status) {
    Fault f;
    f.kind = kind;
    f.status = status;
    return f;
  }
};

// A fault as the program's --fail and the fault paths name it (see README.md), e.g. "broken",
// "body-trickle=5000/1/chunked", "redirect-308*1=/v1/points?page=2"; `page` is the body of the
// page it is set on (status-page). Throws std::invalid_argument for anything else.
Fault ParseFault(const std::string& faultText, const std::string& page);

// A number of the command line or a fault's text: decimal digits alone, else std::invalid_argument;
// ToInt also refuses one beyond an int.
std::uint64_t ToNumber(const std::string& s);
int ToInt(const std::string& s);

struct ServerOptions {
  std::string listen = "127.0.0.1";    // a 127.x.x.x address; anything else is refused
  std::uint16_t port = 0;              // 0 picks a free port
  bool compress = true;                // gzip or deflate when the request accepts it
  std::uint64_t rate = 0;              // bytes per second of every answer's sending; 0: as fast as it goes
  std::chrono::milliseconds delay{0};  // before the first byte of every answer: a round trip and the
                                       // service's own time
};

class Server {
 public:
  explicit Server(ServerOptions options = {});  // listens and serves at once; throws on failure
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:N": the base address the client puts "/v1/points" after.
  std::string base_url() const;

  // Page N (from 1) answers with bodies[N - 1], byte for byte. A page after the last answers with
  // no items and the number of pages as total_pages (so no pages at all gives total_pages 0).
  // Under a fault path, /fault/FAULT/v1/points (FAULT as ParseFault reads it, percent-encoded), every
  // page answers with that fault.
  void set_pages(std::vector<std::string> bodies);
  void fail_page(int page, Fault fault);
  void clear_faults();
  // The same as the options at construction, for the answers that begin afterwards.
  void set_compression(bool on);
  void set_rate(std::uint64_t bytes_per_second);
  void set_delay(std::chrono::milliseconds before_first_byte);

  std::vector<Request> requests() const;
  void clear_requests();
  // Each request is also written as one line to this file (see FormatRequest); "" writes none.
  void log_to(const std::string& path);

  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// "GET /v1/points?page=1&per_page=500 | Content-Type: application/json | Host: ..."
std::string FormatRequest(const Request& request);

// The folder of the bundled real page (data/points-pl-page1-per500.json).
std::string DataDir();
std::string ReadFile(const std::string& path);

// A page in the service's form: href, count, page, per_page, total_pages, items (each a JSON
// object's text, inserted as it is), meta.
std::string MakePage(const std::vector<std::string>& items, int page, int per_page, int total_pages,
                     int count);

// `total` points in pages of `per_page`, made from the items of `seed_page` (a page in the
// service's form) taken round and round; every copy after the first gets its name suffixed with
// "-K" (K the round), so the names stay unique and short. The last page may be shorter.
std::vector<std::string> GeneratePages(const std::string& seed_page, int total, int per_page);

// `page` (in the service's form) announcing `total_pages` instead of its own number, in the page
// and in its meta: the JSON text of the value as given ("3", "3.0", "\"3\""), for a list that grows
// or shrinks while it is read and for the forms a number may take.
std::string WithTotalPages(std::string page, const std::string& total_pages);

// `text` compressed as the Content-Encoding names it: "gzip" (RFC 1952) or "deflate" (the zlib
// format of RFC 1950, as HTTP means it).
std::string Compress(const std::string& text, const std::string& encoding);
// `text` in `members` gzip members one after the other, as `cat a.gz b.gz` makes (RFC 1952 2.2).
std::string GzipMembers(const std::string& text, int members);
// A gzip stream of `size` blanks (a thousandth of that or less).
std::string GzipOfBlanks(std::uint64_t size);

}  // namespace shipx_standin
