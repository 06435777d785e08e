#pragma once
// One HTTP GET, read whole: the client of the points service. libcurl on POSIX, WinHTTP on
// Windows (a system DLL). The address is absolute (http:// or https://, host, optional port, path
// and query, already escaped by the caller); one request header goes with it.
//
// A request that gets no complete response (nothing listens, the name does not resolve, the
// connection breaks before the whole body arrived) is an answer with status 0 and an empty body:
// the callers treat an empty body as the failure it is, and the transport never fails outward. Only
// running out of memory passes (std::bad_alloc).
#include <memory>
#include <string>

namespace paczki::platform {

struct HttpResponse {
  int status = 0;    // the HTTP status code; 0 when no complete response arrived
  std::string body;  // the body as received (bytes, usually UTF-8 JSON); NUL-terminated as any string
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
                     const std::string& headerValue);
// The same on connections of its own, closed when it returns.
inline HttpResponse HttpGet(const std::string& url, const std::string& headerName,
                            const std::string& headerValue) {
  HttpPolaczenia polaczenia;
  return HttpGet(polaczenia, url, headerName, headerValue);
}

}  // namespace paczki::platform
