#pragma once
// HTTP GET, the client of the points service: libcurl on POSIX, WinHTTP on Windows (a system DLL).
// The address is absolute (http:// or https://, host, optional port, path and query, already
// escaped by the caller); one request header goes with it.
//
// A request is an object that gives the answer's status, then its body decoded piece by piece as
// it arrives, on the caller's thread; HttpGet reads a whole body through it. Both clients alike:
// - every request is bounded (HttpLimits): a deadline for the whole of it (name, connection, TLS,
//   redirects, headers, body), a least rate of the body, a largest body; the caller's thread
//   waits for the network no longer than they allow, and they are checked between every piece;
// - the library sends `Accept-Encoding: gzip, deflate` and decodes the body itself, by one rule
//   for both clients (platform/http_transfer.h, BodyDecoder): every gzip member in turn, a stream
//   without its end or with bytes after it refused, the decoded size bounded as it grows;
// - they follow at most kHttpMaxRedirects redirects (301, 302, 303, 307, 308) by the library's own
//   rule (ResolveRedirect): a Location relative or absolute, http or https, never from https to
//   http; each hop under the same bounds. Another 3xx is an answer like any other.
//
// A request that gets no complete response (nothing listens, the name does not resolve, a bound
// was passed, a redirect refused, the connection breaks before the whole body arrived) ends with
// the reason in `error()`: the transport never fails outward. Only running out of memory passes
// (std::bad_alloc).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace paczki::platform {

// The bounds of one request.
struct HttpLimits {
  // The whole request, from its first step to the body's last byte, redirects included.
  std::chrono::milliseconds deadline{0};
  // Each window of this length from the request's start must bring at least minRate * window
  // bytes of the body (counted as they arrive, compressed or not); waiting for the headers counts.
  std::chrono::milliseconds window{0};
  std::uint64_t minRate = 0;  // bytes per second
  // The body once decoded; the body as sent is held to the same size.
  std::size_t maxBody = 0;
};

// The redirects a request follows before it refuses the next.
inline constexpr int kHttpMaxRedirects = 5;

// Why no complete answer came. The clients' own codes map onto these through one table each
// (platform/http_transfer.h).
enum class HttpError {
  None,              // a complete answer came
  Address,           // the address cannot be asked (not http/https, malformed)
  Name,              // the server's name does not resolve
  Connection,        // no connection: refused, unreachable
  Tls,               // the secure connection failed (handshake, certificate)
  Deadline,          // the request's deadline passed
  Rate,              // the body came slower than the least rate
  Size,              // the body is larger than its bound
  Encoding,          // a compressed body that does not decode, or an encoding not asked for
  Broken,            // the connection broke, or the answer was no HTTP, or ended before its length
  Redirect,          // a redirect the rule refuses (no Location, not http/https, https to http)
  TooManyRedirects,  // more than kHttpMaxRedirects redirects
  Other,             // any other failure of the client
};

// The open connections that the requests of one paged download pass on to each other: the
// connection a finished request leaves open carries the next request to the same host and port
// instead of a new one. The connections close when this goes. When the OS's client cannot keep
// them, each request connects anew, as without it. It belongs to one thread at a time.
class HttpConnections {
 public:
  HttpConnections();
  ~HttpConnections();
  HttpConnections(const HttpConnections&) = delete;
  HttpConnections& operator=(const HttpConnections&) = delete;

  struct State;  // the OS's own, in platform/<os>/http.cpp
  State& state() { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// One GET as it goes. Nothing is sent before Start; the transfer ends when the request goes,
// whatever is left of it.
class HttpRequest {
 public:
  HttpRequest(HttpConnections& connections, std::string url, std::string_view headerName,
              std::string_view headerValue, const HttpLimits& limits);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Sends the request, follows its redirects and waits for the final answer's status and headers.
  // False when none came: error() says why, and the request is over.
  bool Start();
  // After Start: the HTTP status code of the answer, and the length of its body as sent when the
  // answer announced one (compressed, when it is).
  int status() const;
  std::optional<std::uint64_t> announcedLength() const;
  // The next piece of the body, decoded: at least one byte, valid until the next call. Empty when
  // the body is over: whole when error() is None, cut short when it is not.
  std::string_view Read();

  HttpError error() const;
  // The client's own words for the error, e.g. "curl 7: Couldn't connect to server".
  const std::string& clientWords() const;

  struct Transfer;  // in platform/http.cpp

 private:
  std::unique_ptr<Transfer> transfer_;
};

struct HttpResponse {
  int status = 0;    // the HTTP status code; 0 when no complete response arrived
  std::string body;  // the body decoded (bytes, usually UTF-8 JSON); NUL-terminated as any string
  HttpError error = HttpError::None;
  std::string clientWords;  // the client's own words for it
};

// One request read whole: on failure status 0, an empty body and the reason.
HttpResponse HttpGet(HttpConnections& connections, const std::string& url, const std::string& headerName,
                     const std::string& headerValue, const HttpLimits& limits);
// The same on connections of its own, closed when it returns.
inline HttpResponse HttpGet(const std::string& url, const std::string& headerName,
                            const std::string& headerValue, const HttpLimits& limits) {
  HttpConnections connections;
  return HttpGet(connections, url, headerName, headerValue, limits);
}

}  // namespace paczki::platform
