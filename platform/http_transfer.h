#pragma once
// The portable parts of the two HTTP clients (platform/posix/http.cpp, platform/win32/http.cpp),
// each tested natively: what the clients' own error codes mean, the watch over a request's
// bounds, and the decoding of a compressed body within its size bound.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace paczki::platform {

// The encodings both clients ask for.
inline constexpr const char* kHttpKodowania = "gzip, deflate";

// libcurl's CURLcode values (stable numbers of its API) as HttpBlad. A failure that the client's
// own callbacks caused (a write refused past the size bound, a progress callback that stopped a
// slow transfer) is told apart by the backend, which knows why it refused.
constexpr HttpBlad BladCurl(int kod) {
  switch (kod) {
    case 0:
      return HttpBlad::Brak;
    case 1:  // CURLE_UNSUPPORTED_PROTOCOL
    case 3:  // CURLE_URL_MALFORMAT
      return HttpBlad::Adres;
    case 5:  // CURLE_COULDNT_RESOLVE_PROXY
    case 6:  // CURLE_COULDNT_RESOLVE_HOST
      return HttpBlad::Nazwa;
    case 7:   // CURLE_COULDNT_CONNECT
    case 97:  // CURLE_PROXY
      return HttpBlad::Polaczenie;
    case 35:  // CURLE_SSL_CONNECT_ERROR
    case 53:  // CURLE_SSL_ENGINE_NOTFOUND
    case 54:  // CURLE_SSL_ENGINE_SETFAILED
    case 58:  // CURLE_SSL_CERTPROBLEM
    case 59:  // CURLE_SSL_CIPHER
    case 60:  // CURLE_PEER_FAILED_VERIFICATION
    case 64:  // CURLE_USE_SSL_FAILED
    case 66:  // CURLE_SSL_ENGINE_INITFAILED
    case 77:  // CURLE_SSL_CACERT_BADFILE
    case 80:  // CURLE_SSL_SHUTDOWN_FAILED
    case 82:  // CURLE_SSL_CRL_BADFILE
    case 83:  // CURLE_SSL_ISSUER_ERROR
    case 90:  // CURLE_SSL_PINNEDPUBKEYNOTMATCH
    case 91:  // CURLE_SSL_INVALIDCERTSTATUS
    case 98:  // CURLE_SSL_CLIENTCERT
      return HttpBlad::Tls;
    case 28:  // CURLE_OPERATION_TIMEDOUT
      return HttpBlad::Termin;
    case 42:  // CURLE_ABORTED_BY_CALLBACK: the progress callback stops only a slow transfer
      return HttpBlad::Predkosc;
    case 63:  // CURLE_FILESIZE_EXCEEDED
      return HttpBlad::Rozmiar;
    case 61:  // CURLE_BAD_CONTENT_ENCODING
      return HttpBlad::Kodowanie;
    case 8:   // CURLE_WEIRD_SERVER_REPLY
    case 16:  // CURLE_HTTP2
    case 18:  // CURLE_PARTIAL_FILE
    case 52:  // CURLE_GOT_NOTHING
    case 55:  // CURLE_SEND_ERROR
    case 56:  // CURLE_RECV_ERROR
    case 92:  // CURLE_HTTP2_STREAM
    case 95:  // CURLE_HTTP3
      return HttpBlad::Przerwane;
    default:
      return HttpBlad::Inny;
  }
}

// WinHTTP's ERROR_WINHTTP_* values (winhttp.h) as HttpBlad.
constexpr HttpBlad BladWinHttp(std::uint32_t kod) {
  switch (kod) {
    case 0:
      return HttpBlad::Brak;
    case 12005:  // ERROR_WINHTTP_INVALID_URL
    case 12006:  // ERROR_WINHTTP_UNRECOGNIZED_SCHEME
      return HttpBlad::Adres;
    case 12007:  // ERROR_WINHTTP_NAME_NOT_RESOLVED
      return HttpBlad::Nazwa;
    case 12029:  // ERROR_WINHTTP_CANNOT_CONNECT
      return HttpBlad::Polaczenie;
    case 12037:  // ERROR_WINHTTP_SECURE_CERT_DATE_INVALID
    case 12038:  // ERROR_WINHTTP_SECURE_CERT_CN_INVALID
    case 12044:  // ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED
    case 12045:  // ERROR_WINHTTP_SECURE_INVALID_CA
    case 12057:  // ERROR_WINHTTP_SECURE_CERT_REV_FAILED
    case 12157:  // ERROR_WINHTTP_SECURE_CHANNEL_ERROR
    case 12169:  // ERROR_WINHTTP_SECURE_INVALID_CERT
    case 12170:  // ERROR_WINHTTP_SECURE_CERT_REVOKED
    case 12175:  // ERROR_WINHTTP_SECURE_FAILURE
    case 12179:  // ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE
      return HttpBlad::Tls;
    case 12002:  // ERROR_WINHTTP_TIMEOUT
      return HttpBlad::Termin;
    case 12017:  // ERROR_WINHTTP_OPERATION_CANCELLED
    case 12030:  // ERROR_WINHTTP_CONNECTION_ERROR
    case 12150:  // ERROR_WINHTTP_HEADER_NOT_FOUND
    case 12152:  // ERROR_WINHTTP_INVALID_SERVER_RESPONSE
      return HttpBlad::Przerwane;
    default:
      return HttpBlad::Inny;
  }
}

// The watch over one request's deadline and least rate. The windows follow each other from the
// request's start; a check that comes late judges the windows since the last one together, by
// their average.
class StrazTransferu {
 public:
  using Zegar = std::chrono::steady_clock;

  StrazTransferu(const HttpGranice& granice, Zegar::time_point start)
      : granice_(granice), koniec_(start + granice.termin), oknoOd_(start) {}

  // Bytes of the body that arrived.
  void Przyjeto(std::uint64_t bajty) { wOknie_ += bajty; }

  // Brak while the request keeps within its bounds at `teraz`; else Termin or Predkosc.
  HttpBlad Sprawdz(Zegar::time_point teraz) {
    if (granice_.termin.count() > 0 && teraz >= koniec_) return HttpBlad::Termin;
    if (granice_.okno.count() <= 0 || granice_.predkosc == 0) return HttpBlad::Brak;
    const auto minelo = teraz - oknoOd_;
    const auto okna = minelo / granice_.okno;
    if (okna <= 0) return HttpBlad::Brak;
    const auto ms = static_cast<std::uint64_t>(granice_.okno.count()) * static_cast<std::uint64_t>(okna);
    if (wOknie_ * 1000 < granice_.predkosc * ms) return HttpBlad::Predkosc;
    oknoOd_ += granice_.okno * okna;
    wOknie_ = 0;
    return HttpBlad::Brak;
  }

  // How long a wait from `teraz` may last before the next check is due (1 ms to a minute).
  std::chrono::milliseconds DoKontroli(Zegar::time_point teraz) const {
    auto due = teraz + std::chrono::minutes(1);
    if (granice_.termin.count() > 0) due = std::min(due, koniec_);
    if (granice_.okno.count() > 0 && granice_.predkosc > 0) due = std::min(due, oknoOd_ + granice_.okno);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - teraz);
    return std::max(ms, std::chrono::milliseconds(1));
  }

 private:
  HttpGranice granice_;
  Zegar::time_point koniec_;
  Zegar::time_point oknoOd_;  // the start of the window being counted
  std::uint64_t wOknie_ = 0;
};

// A body decoded as its Content-Encoding names it, as it arrives, into `out`, never past
// `najwiecej` bytes: none or "identity" (as it is), "gzip" or "x-gzip", "deflate" (the zlib
// format, or a bare deflate stream as some servers send it). Any other encoding is Kodowanie.
class Rozpakowanie {
 public:
  Rozpakowanie(std::string_view kodowanie, std::size_t najwiecej, std::string& out);
  ~Rozpakowanie();
  Rozpakowanie(const Rozpakowanie&) = delete;
  Rozpakowanie& operator=(const Rozpakowanie&) = delete;

  // Brak, Rozmiar (the decoded body would pass the bound) or Kodowanie (no valid stream).
  HttpBlad Dodaj(const char* data, std::size_t size);
  // After the last byte: Kodowanie when a compressed stream ended before its end.
  HttpBlad Koniec();

  struct Strumien;  // zlib's, in http_inflate.cpp

 private:
  std::unique_ptr<Strumien> z_;
  std::size_t najwiecej_;
  std::string& out_;
};

}  // namespace paczki::platform
