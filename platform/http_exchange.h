#pragma once
// The seam under HttpRequest (platform/http.cpp): one exchange of a GET with one address as the
// OS's client makes it, no redirect followed, the body handed on as sent. Each OS folder defines it
// (platform/<os>/http.cpp); what both clients share (redirects, bounds, decoding) stays above it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http.h"

namespace paczki::platform {

// The head of an answer, as sent.
struct HttpHead {
  int status = 0;
  std::optional<std::uint64_t> length;  // Content-Length
  std::string encoding;                 // Content-Encoding (the first, when several)
  std::string location;                 // Location
};

class HttpExchange {
 public:
  enum class Event {
    None,    // nothing came within the wait
    Head,    // the answer's head came (head())
    Piece,   // the next bytes of the body as sent came (piece())
    End,     // the body is over (or there was none)
    Failed,  // no complete answer: error() and words()
  };

  // Begins the GET of `url` with `headers` ("Name: value" each). `deadline` bounds the OS
  // client's own time-outs; the body of an answer whose status the request follows
  // (IsFollowedRedirect) or whose announced length passes `maxBody` is not read, and no more than
  // `maxBody` + 1 bytes of any other are.
  HttpExchange(HttpConnections& connections, const std::string& url, const std::vector<std::string>& headers,
               std::chrono::milliseconds deadline, std::size_t maxBody);
  // Ends the exchange, whatever is left of it; no call into the library comes from it afterwards
  // that could touch the caller's memory.
  ~HttpExchange();
  HttpExchange(const HttpExchange&) = delete;
  HttpExchange& operator=(const HttpExchange&) = delete;

  // What came next, waiting for it no longer than `wait`: Head once, then a Piece for each part of
  // the body, then End; or Failed at any point. Throws std::bad_alloc when memory ran out.
  Event Wait(std::chrono::milliseconds wait);
  const HttpHead& head() const { return head_; }
  // After Piece, until the next Wait.
  std::string_view piece() const { return piece_; }
  HttpError error() const { return error_; }
  const std::string& words() const { return words_; }

  struct State;  // the OS's own

 private:
  Event Failed(HttpError error, std::string words) {
    error_ = error;
    words_ = std::move(words);
    return Event::Failed;
  }

  State* state_;  // the OS's own ownership: it may outlive the exchange
  HttpHead head_;
  std::string_view piece_;
  HttpError error_ = HttpError::None;
  std::string words_;
};

}  // namespace paczki::platform
