#pragma once
// One HTTP GET, read whole: the client of the points service. libcurl on POSIX, WinHTTP on
// Windows (a system DLL). The address is absolute (http:// or https://, host, optional port, path
// and query, already escaped by the caller); one request header goes with it.
//
// Both clients alike:
// - every request is bounded (HttpGranice): a deadline for the whole of it (name, connection,
//   TLS, headers, body), a least rate of the body, a largest body once decoded;
// - they ask for gzip and deflate and hand the body on decoded (a compression bomb ends at the
//   bound like any large body);
// - they follow no redirect: a 3xx is an answer like any other, for the caller to refuse.
//
// A request that gets no complete response (nothing listens, the name does not resolve, a bound
// was passed, the connection breaks before the whole body arrived) is an answer with status 0, an
// empty body and the reason in `blad`: the transport never fails outward. Only running out of
// memory passes (std::bad_alloc).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace paczki::platform {

// The bounds of one request.
struct HttpGranice {
  // The whole request, from its first step to the body's last byte.
  std::chrono::milliseconds termin{0};
  // Each window of this length from the request's start must bring at least predkosc * okno bytes
  // of the body (counted as they arrive, compressed or not); waiting for the headers counts.
  std::chrono::milliseconds okno{0};
  std::uint64_t predkosc = 0;  // bytes per second
  // The body once decoded; the body as sent is held to the same size.
  std::size_t tresc = 0;
};

// Why no complete answer came. The clients' own codes map onto these through one table each
// (platform/http_transfer.h).
enum class HttpBlad {
  Brak,        // a complete answer came
  Adres,       // the address cannot be asked (not http/https, malformed)
  Nazwa,       // the server's name does not resolve
  Polaczenie,  // no connection: refused, unreachable
  Tls,         // the secure connection failed (handshake, certificate)
  Termin,      // the request's deadline passed
  Predkosc,    // the body came slower than the least rate
  Rozmiar,     // the body is larger than its bound
  Kodowanie,   // a compressed body that does not decode, or an encoding not asked for
  Przerwane,   // the connection broke, or the answer was no HTTP, or ended before its length
  Inny,        // any other failure of the client
};

struct HttpResponse {
  int status = 0;    // the HTTP status code; 0 when no complete response arrived
  std::string body;  // the body decoded (bytes, usually UTF-8 JSON); NUL-terminated as any string
  HttpBlad blad = HttpBlad::Brak;
  std::string bladKlienta;  // the client's own words for it, e.g. "curl 7: Couldn't connect to server"
};

// The open connections that the requests of one paged download pass on to each other: every
// request still makes a client of its own, but the connection a finished request leaves open
// carries the next request to the same host and port instead of a new one. The connections close
// when this goes. When the OS's client cannot keep them, each request connects anew, as without it.
class HttpPolaczenia {
 public:
  HttpPolaczenia();
  ~HttpPolaczenia();
  HttpPolaczenia(const HttpPolaczenia&) = delete;
  HttpPolaczenia& operator=(const HttpPolaczenia&) = delete;

  struct Stan;  // the OS's own, in platform/<os>/http.cpp
  Stan& stan() { return *stan_; }

 private:
  std::unique_ptr<Stan> stan_;
};

HttpResponse HttpGet(HttpPolaczenia& polaczenia, const std::string& url, const std::string& headerName,
                     const std::string& headerValue, const HttpGranice& granice);
// The same on connections of its own, closed when it returns.
inline HttpResponse HttpGet(const std::string& url, const std::string& headerName,
                            const std::string& headerValue, const HttpGranice& granice) {
  HttpPolaczenia polaczenia;
  return HttpGet(polaczenia, url, headerName, headerValue, granice);
}

}  // namespace paczki::platform
