#pragma once
// The portable parts of the two HTTP clients (platform/http.cpp over platform/posix/http.cpp and
// platform/win32/http.cpp), each tested natively: what the clients' own error codes mean, the
// watch over a request's bounds, the decoding of a body within its size bound, and the rule of
// the redirects that are followed.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace paczki::platform {

// The encodings both clients ask for; the library decodes them itself (BodyDecoder).
inline constexpr const char* kHttpAcceptEncoding = "gzip, deflate";

// libcurl's CURLcode values (stable numbers of its API) as HttpError. The bounds are the library's
// own (HttpRequest watches them between the pieces), so no code of curl's stands for them but its
// own deadline, which backs the library's.
constexpr HttpError CurlError(int code) {
  switch (code) {
    case 0:
      return HttpError::None;
    case 1:  // CURLE_UNSUPPORTED_PROTOCOL
    case 3:  // CURLE_URL_MALFORMAT
      return HttpError::Address;
    case 5:  // CURLE_COULDNT_RESOLVE_PROXY
    case 6:  // CURLE_COULDNT_RESOLVE_HOST
      return HttpError::Name;
    case 7:   // CURLE_COULDNT_CONNECT
    case 97:  // CURLE_PROXY
      return HttpError::Connection;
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
      return HttpError::Tls;
    case 28:  // CURLE_OPERATION_TIMEDOUT
      return HttpError::Deadline;
    case 63:  // CURLE_FILESIZE_EXCEEDED
      return HttpError::Size;
    case 61:  // CURLE_BAD_CONTENT_ENCODING
      return HttpError::Encoding;
    case 8:   // CURLE_WEIRD_SERVER_REPLY
    case 16:  // CURLE_HTTP2
    case 18:  // CURLE_PARTIAL_FILE
    case 52:  // CURLE_GOT_NOTHING
    case 55:  // CURLE_SEND_ERROR
    case 56:  // CURLE_RECV_ERROR
    case 92:  // CURLE_HTTP2_STREAM
    case 95:  // CURLE_HTTP3
      return HttpError::Broken;
    default:
      return HttpError::Other;
  }
}

// WinHTTP's ERROR_WINHTTP_* values (winhttp.h) as HttpError.
constexpr HttpError WinHttpError(std::uint32_t code) {
  switch (code) {
    case 0:
      return HttpError::None;
    case 12005:  // ERROR_WINHTTP_INVALID_URL
    case 12006:  // ERROR_WINHTTP_UNRECOGNIZED_SCHEME
      return HttpError::Address;
    case 12007:  // ERROR_WINHTTP_NAME_NOT_RESOLVED
      return HttpError::Name;
    case 12029:  // ERROR_WINHTTP_CANNOT_CONNECT
      return HttpError::Connection;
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
      return HttpError::Tls;
    case 12002:  // ERROR_WINHTTP_TIMEOUT
      return HttpError::Deadline;
    case 12017:  // ERROR_WINHTTP_OPERATION_CANCELLED
    case 12030:  // ERROR_WINHTTP_CONNECTION_ERROR
    case 12150:  // ERROR_WINHTTP_HEADER_NOT_FOUND
    case 12152:  // ERROR_WINHTTP_INVALID_SERVER_RESPONSE
      return HttpError::Broken;
    default:
      return HttpError::Other;
  }
}

// The watch over one request's deadline and least rate. The windows follow each other from the
// request's start; a check that comes late judges the windows since the last one together, by
// their average.
class TransferWatch {
 public:
  using Clock = std::chrono::steady_clock;

  TransferWatch(const HttpLimits& limits, Clock::time_point start)
      : limits_(limits), end_(start + limits.deadline), windowStart_(start) {}

  // Bytes of the body that arrived.
  void Received(std::uint64_t bytes) { inWindow_ += bytes; }

  // None while the request keeps within its bounds at `now`; else Deadline or Rate.
  HttpError Check(Clock::time_point now) {
    if (limits_.deadline.count() > 0 && now >= end_) return HttpError::Deadline;
    if (limits_.window.count() <= 0 || limits_.minRate == 0) return HttpError::None;
    const auto windows = (now - windowStart_) / limits_.window;
    if (windows <= 0) return HttpError::None;
    const auto ms = static_cast<std::uint64_t>(limits_.window.count()) * static_cast<std::uint64_t>(windows);
    if (inWindow_ * 1000 < limits_.minRate * ms) return HttpError::Rate;
    windowStart_ += limits_.window * windows;
    inWindow_ = 0;
    return HttpError::None;
  }

  // How long a wait from `now` may last before the next check is due (1 ms to a minute).
  std::chrono::milliseconds UntilCheck(Clock::time_point now) const {
    auto due = now + std::chrono::minutes(1);
    if (limits_.deadline.count() > 0) due = std::min(due, end_);
    if (limits_.window.count() > 0 && limits_.minRate > 0) due = std::min(due, windowStart_ + limits_.window);
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    return std::max(ms, std::chrono::milliseconds(1));
  }

  // What is left of the deadline at `now`: at least 1 ms; without a deadline 24 days, about the most
  // that a time-out of WinHTTP's holds.
  std::chrono::milliseconds Left(Clock::time_point now) const {
    if (limits_.deadline.count() <= 0) return std::chrono::hours(24 * 24);
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(end_ - now), std::chrono::milliseconds(1));
  }

 private:
  HttpLimits limits_;
  Clock::time_point end_;
  Clock::time_point windowStart_;  // the start of the window being counted
  std::uint64_t inWindow_ = 0;
};

// A body decoded as its Content-Encoding names it, piece by piece as it arrives, never past
// `maxDecoded` bytes: none or "identity" (as it is), "gzip" or "x-gzip" (every member in turn),
// "deflate" (the zlib format, or a bare deflate stream as some servers send it). A compressed body
// must end where its stream (its last gzip member) ends: a stream cut short, damaged or followed by
// other bytes is Encoding, as is an encoding not asked for. Both clients decode through this, so
// both refuse the same bodies in the same words.
class BodyDecoder {
 public:
  BodyDecoder(std::string_view contentEncoding, std::size_t maxDecoded);
  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  // Hands on the next bytes of the body as sent. They must stay as they are until Next has given
  // an empty piece.
  void Feed(std::string_view sent);
  // The next decoded piece of what was fed (a view of the fed bytes themselves when there is no
  // encoding), valid until the next call; empty when all of it has been decoded. None, Size (the
  // decoded body would pass its bound) or Encoding; after a failure, the same again.
  HttpError Next(std::string_view& piece);
  // After the last byte: Encoding when a compressed stream stopped before its end.
  HttpError Finish();
  // The words of the failure that Next or Finish gave.
  const std::string& failure() const { return failure_; }

  struct Stream;  // zlib's, in http_inflate.cpp

 private:
  HttpError Fail(HttpError error, std::string words);

  std::unique_ptr<Stream> stream_;
  std::size_t maxDecoded_;
  std::size_t decoded_ = 0;
  HttpError failed_ = HttpError::None;
  std::string failure_;
};

// A Content-Length's value as both clients take it: 1 to 19 decimal digits, else none.
constexpr std::optional<std::uint64_t> ContentLength(std::string_view value) {
  if (value.empty() || value.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// The statuses a request follows when their answer names a Location.
constexpr bool IsFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where a redirect leads: the next address, or the rule's refusal (Redirect) and why.
struct RedirectTarget {
  std::string url;
  HttpError error = HttpError::None;
  std::string words;
};

// The redirect from `from` (an absolute http or https address, as asked) to `location` (the
// answer's Location, as sent): resolved against `from` as a reference (RFC 3986, section 5: an
// absolute address, "//host/path", "/path", "path", "../path", "?query"), its fragment dropped,
// bytes above 127 percent-encoded. Refused: an empty Location, one with spaces or control
// characters, a scheme other than http and https, no host, and https to http (the protection may
// stay or rise, never fall).
RedirectTarget ResolveRedirect(std::string_view from, std::string_view location);

}  // namespace paczki::platform
