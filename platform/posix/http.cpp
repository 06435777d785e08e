// The exchange over libcurl's multi interface, driven from the caller's thread: each Wait runs
// curl until something came or the wait is over (curl_multi_poll), so the caller's bounds hold
// between the pieces. HttpConnections is the multi handle: its connection and name caches carry
// the pages of one download from one easy handle to the next. It has no locks, so it belongs to one
// thread at a time, as the download that owns it does.
//
// curl decodes nothing (CURLOPT_HTTP_CONTENT_DECODING off; the library sends Accept-Encoding
// itself and decodes above the seam) and follows no redirect: the library's own rule does both,
// alike in both builds. The body is read ahead no further than kReadAhead before the caller takes
// it: the write callback pauses the transfer, and the next Wait lets it go on.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <utility>

#include "common/text.h"
#include "platform/handle.h"
#include "platform/http_exchange.h"
#include "platform/http_transfer.h"

namespace paczki::platform {
namespace {

// The numbers of the portable table are curl's own.
static_assert(CurlError(CURLE_COULDNT_RESOLVE_HOST) == HttpError::Name);
static_assert(CurlError(CURLE_COULDNT_CONNECT) == HttpError::Connection);
static_assert(CurlError(CURLE_SSL_CONNECT_ERROR) == HttpError::Tls);
static_assert(CurlError(CURLE_PEER_FAILED_VERIFICATION) == HttpError::Tls);
static_assert(CurlError(CURLE_OPERATION_TIMEDOUT) == HttpError::Deadline);
static_assert(CurlError(CURLE_FILESIZE_EXCEEDED) == HttpError::Size);
static_assert(CurlError(CURLE_BAD_CONTENT_ENCODING) == HttpError::Encoding);
static_assert(CurlError(CURLE_PARTIAL_FILE) == HttpError::Broken);
static_assert(CurlError(CURLE_URL_MALFORMAT) == HttpError::Address);

using UniqueCurl = UniqueAny<CURL*, &curl_easy_cleanup>;
using UniqueCurlList = UniqueAny<curl_slist*, &curl_slist_free_all>;
using UniqueCurlMulti = UniqueAny<CURLM*, &curl_multi_cleanup>;

// The body taken from curl before the caller has had it: a plain page's pieces at full speed.
constexpr std::size_t kReadAhead = 1u << 20;

}  // namespace

struct HttpConnections::State {
  UniqueCurlMulti multi;
  // The read-ahead buffer that the exchanges on these connections pass on to each other, so that
  // the pages of a download do not each grow one anew.
  std::string body;
};

HttpConnections::HttpConnections() : state_(std::make_unique<State>()) {
  state_->multi.reset(curl_multi_init());
  if (!state_->multi) throw std::bad_alloc();
}

// Every easy handle has left the multi handle by then (each lives in one exchange), so the cleanup
// closes the kept connections.
HttpConnections::~HttpConnections() = default;

struct HttpExchange::State {
  HttpConnections::State* connections = nullptr;
  CURLM* multi = nullptr;
  UniqueCurl easy;
  UniqueCurlList headers;
  bool added = false;
  char errors[CURL_ERROR_SIZE] = {};
  std::size_t maxBody = 0;

  HttpHead head;
  bool inHead = true;  // the headers of the final answer are still arriving
  bool headGiven = false;
  std::string body;        // the body as sent that the caller has not had
  bool bodyGiven = false;  // `body` was handed on; it goes at the next Wait
  std::uint64_t received = 0;
  bool paused = false;
  bool outOfMemory = false;
  bool done = false;
  CURLcode result = CURLE_OK;

  // One header line of an answer (an informational 1xx answer's lines come before the final's).
  static std::size_t Header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& s = *static_cast<State*>(user);
    const std::size_t n = size * count;
    if (!s.inHead) return n;  // a chunked body's trailers
    const std::string_view line(data, n);
    try {
      if (line.substr(0, 5) == "HTTP/") {
        s.head = {};
        const std::size_t space = line.find(' ');
        int status = 0;
        for (std::size_t i = space + 1; space != std::string_view::npos && i < line.size() && i < space + 4;
             ++i)
          if (std::isdigit(static_cast<unsigned char>(line[i]))) status = status * 10 + (line[i] - '0');
        s.head.status = status;
      } else if (text::TrimAsciiSpace(line).empty()) {
        if (s.head.status >= 200) s.inHead = false;
      } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
        const std::string_view name = text::TrimAsciiSpace(line.substr(0, colon));
        const std::string_view value = text::TrimAsciiSpace(line.substr(colon + 1));
        if (text::EqualsIgnoreCaseAscii(name, "Content-Length") && !s.head.length) {
          s.head.length = ContentLength(value);
        } else if (text::EqualsIgnoreCaseAscii(name, "Content-Encoding") && s.head.encoding.empty()) {
          s.head.encoding = value;
        } else if (text::EqualsIgnoreCaseAscii(name, "Location") && s.head.location.empty()) {
          s.head.location = value;
        }
      }
    } catch (const std::bad_alloc&) {
      s.outOfMemory = true;
      return 0;
    }
    return n;
  }

  // Bytes of the body as sent. Past the read-ahead the transfer pauses (curl hands the same bytes
  // again when it goes on); past the bound it ends.
  static std::size_t Body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& s = *static_cast<State*>(user);
    const std::size_t n = size * count;
    if (IsFollowedRedirect(s.head.status) || s.received > s.maxBody) return 0;
    if (!s.body.empty() && s.body.size() + n > kReadAhead) {
      s.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    try {
      s.body.append(data, n);
    } catch (const std::bad_alloc&) {
      s.outOfMemory = true;
      return 0;
    }
    s.received += n;
    return n;
  }

  // Runs the transfer as far as it goes without waiting, and notes whether it finished.
  void Perform() {
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left))
      if (m->msg == CURLMSG_DONE && m->easy_handle == easy.get()) {
        done = true;
        result = m->data.result;
      }
  }
};

HttpExchange::HttpExchange(HttpConnections& connections, const std::string& url,
                           const std::vector<std::string>& headers, std::chrono::milliseconds deadline,
                           std::size_t maxBody)
    : state_(new State) {
  State& s = *state_;
  s.connections = &connections.state();
  s.multi = connections.state().multi.get();
  s.body.swap(connections.state().body);
  s.body.clear();
  s.maxBody = maxBody;
  s.easy.reset(curl_easy_init());
  if (!s.easy) {
    s.done = true;
    s.result = CURLE_FAILED_INIT;
    return;
  }
  for (const std::string& h : headers) {
    // The list's head stays its first item; a failed append leaves the list as it was.
    curl_slist* list = curl_slist_append(s.headers.get(), h.c_str());
    if (!list) throw std::bad_alloc();
    if (!s.headers) s.headers.reset(list);
  }
  CURL* c = s.easy.get();
  const long ms = static_cast<long>(std::min<long long>(deadline.count(), 0x7fffffff));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, s.errors);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, s.headers.get());
  // The library has no signal handlers of its own and must not get curl's.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  // curl's own deadline backs the watch of the caller's thread.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, ms);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, ms);
  // A proxy's CONNECT answer is no head of the service's.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &State::Header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &State::Body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &s);
  if (curl_multi_add_handle(s.multi, c) != CURLM_OK) {
    s.done = true;
    s.result = CURLE_FAILED_INIT;
    return;
  }
  s.added = true;
}

HttpExchange::~HttpExchange() {
  if (state_->added) curl_multi_remove_handle(state_->multi, state_->easy.get());
  state_->connections->body.swap(state_->body);
  delete state_;
}

HttpExchange::Event HttpExchange::Wait(std::chrono::milliseconds wait) {
  State& s = *state_;
  if (s.bodyGiven) {
    s.body.clear();
    s.bodyGiven = false;
  }
  for (int round = 0;; ++round) {
    if (s.outOfMemory) throw std::bad_alloc();
    if (!s.inHead && !s.headGiven) {
      s.headGiven = true;
      head_ = s.head;
      return Event::Head;
    }
    if (!s.body.empty() && s.headGiven) {
      s.bodyGiven = true;
      piece_ = s.body;
      return Event::Piece;
    }
    if (s.done) {
      if (s.result == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
      // A transfer this side ended (a redirect's body, past the bound) is over for the caller too.
      if (s.result == CURLE_OK || s.result == CURLE_WRITE_ERROR) return Event::End;
      return Failed(CurlError(s.result),
                    "curl " + std::to_string(static_cast<int>(s.result)) + ": " +
                        (s.errors[0] ? std::string(s.errors) : curl_easy_strerror(s.result)));
    }
    if (round == 2) return Event::None;
    if (s.paused) {
      // curl hands on the bytes it holds within this call.
      s.paused = false;
      curl_easy_pause(s.easy.get(), CURLPAUSE_CONT);
    } else if (round == 1) {
      curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(std::min<long long>(wait.count(), 0x7fffffff)),
                      nullptr);
    }
    s.Perform();
  }
}

}  // namespace paczki::platform
