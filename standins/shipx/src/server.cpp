// The HTTP side of the stand-in: one thread accepts, one thread per connection answers requests
// one after the other (keep-alive), pages are sent from memory without copying (a compressed page
// is made once and kept).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "shipx_standin/server.h"

namespace shipx_standin {
namespace {

using Body = std::shared_ptr<const std::string>;

// Compares without regard to case, as header names and codings need. The casts matter because
// tolower is undefined for negative char values.
bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Nine digits at most, so the sum can't overflow an int. Signs, blanks and empty text give
// nothing, and the caller falls back to its default.
std::optional<int> Number(std::string_view s) {
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Carriage returns go at the end only, blanks and tabs at both ends. The result is a view into the
// caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// %XX escapes as the bytes they stand for.
std::string PercentDecoded(std::string_view s) {
  std::string out;
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Both digits must be there and be hex, else the '%' is kept as it stands. "%2F" gives 2 * 16
    // + 15 = 47, a slash, which is how a fault path carries one inside its FAULT part.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The request line and headers of `head` (up to the blank line); false when it is no request.
bool ParseHead(std::string_view head, Request& r) {
  const std::size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  const std::size_t s1 = line.find(' ');
  // A request line needs two spaces, around the target. What follows the second one, the version,
  // isn't looked at.
  const std::size_t s2 = line.find(' ', s1 == std::string_view::npos ? s1 : s1 + 1);
  if (s1 == std::string_view::npos || s2 == std::string_view::npos) return false;
  r.method = std::string(line.substr(0, s1));
  const std::string_view target = line.substr(s1 + 1, s2 - s1 - 1);
  const std::size_t q = target.find('?');
  r.path = std::string(target.substr(0, q));
  r.query = q == std::string_view::npos ? std::string() : std::string(target.substr(q + 1));
  // Parameters are read in order and not percent-decoded. A repeated name takes its last value,
  // and an unreadable number clears an earlier one.
  std::string_view query = r.query;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const std::size_t eq = pair.find('=');
    const std::string_view name = pair.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (name == "page") r.page = Number(value);
    if (name == "per_page") r.per_page = Number(value);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  // The caller cuts the head before its blank line, so the last header has no line end, and npos
  // here means the last one rather than an error.
  std::string_view rest = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
  while (!rest.empty()) {
    const std::size_t e = rest.find("\r\n");
    const std::string_view h = rest.substr(0, e);
    const std::size_t colon = h.find(':');
    // A line without a colon is passed over and doesn't fail the request.
    if (colon != std::string_view::npos)
      r.headers.emplace_back(std::string(Trim(h.substr(0, colon))), std::string(Trim(h.substr(colon + 1))));
    rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    default:
      // A fault may ask for a code not listed here; the status line still needs some text after
      // it.
      return "Status";
  }
}

// send may take only part of the data, so this loops until all of it is gone. MSG_NOSIGNAL turns a
// closed peer into a false result, where SIGPIPE would end the process.
bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The encoding to compress an answer with: "gzip" when the request's Accept-Encoding names it
// (without q=0), else "deflate" likewise, else "" (none).
std::string Encoding(const Request& r) {
  const auto accept = r.header("Accept-Encoding");
  if (!accept) return {};
  bool gzip = false, deflate = false;
  std::string_view rest = *accept;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const std::size_t semi = item.find(';');
    const std::string_view name = Trim(item.substr(0, semi));
    const std::string_view q =
        semi == std::string_view::npos ? std::string_view() : Trim(item.substr(semi + 1));
    // A weight without a digit from 1 to 9 is zero: "q=0" and "q=0.000" drop the coding, "q=0.5"
    // keeps it.
    if (q.substr(0, 2) == "q=" && q.find_first_of("123456789", 2) == std::string_view::npos) continue;
    if (SameLetters(name, "gzip")) gzip = true;
    if (SameLetters(name, "deflate")) deflate = true;
  }
  // gzip wins whenever it is accepted, whatever the order or the weights.
  return gzip ? "gzip" : deflate ? "deflate" : "";
}

// The page as a GzipMembers, GzipCut or GzipTrailing fault sends it.
std::string BrokenGzip(const std::string& page, const Fault& fault) {
  switch (fault.kind) {
    case FaultKind::GzipMembers:
      // For this kind `bytes` holds the number of members.
      return GzipMembers(page, static_cast<int>(std::max<std::uint64_t>(fault.bytes, 1)));
    case FaultKind::GzipCut: {
      std::string gzip = Compress(page, "gzip");
      // The cut is limited to the stream's length, so a larger one leaves an empty body instead of
      // wrapping below zero.
      gzip.resize(gzip.size() - std::min<std::size_t>(gzip.size(), fault.bytes));
      return gzip;
    }
    default:
      // The extra text follows a complete gzip stream, uncompressed.
      return Compress(page, "gzip") + fault.body;
  }
}

}  // namespace

// The state shared by the accepting thread, the connection threads and the Server's callers.
// `options`, `listener` and `port` are set before the first thread starts and need no lock; what
// stands below `mutex` is read and changed under it once the threads run.
struct Server::Impl {
  ServerOptions options;
  int listener = -1;
  std::uint16_t port = 0;
  std::thread acceptor;

  mutable std::mutex mutex;
  // Signalled once, by stop, to end each Wait early.
  std::condition_variable stopping;
  bool stopped = false;
  std::vector<Body> pages;
  std::map<int, Fault> faults;
  std::vector<Request> requests;
  std::string log_path;
  std::vector<std::thread> workers;
  // The sockets being served, kept so that stop can shut them down and wake threads blocked in
  // recv or send.
  std::vector<int> clients;
  bool compress = true;
  std::uint64_t rate = 0;
  std::chrono::milliseconds firstByteDelay{0};
  // (page, encoding) -> (the plain page it was made from, the compressed page)
  std::map<std::pair<int, std::string>, std::pair<Body, Body>> compressed;
  // Keyed by the unpacked size, so each size is kept once made.
  std::map<std::uint64_t, Body> bombs;
  std::map<std::string, int> pathUses;  // a fault path's answers so far (Redirect's `times`)

  // Runs in `acceptor` until stop shuts the listener down, and starts one Serve thread per
  // connection.
  void Accept() {
    for (;;) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) {
        // These two concern a signal or a client that left early, not the listener, so accepting
        // goes on.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;  // the listener was shut down
      }
      const int one = 1;
      // Without this the kernel could hold back small writes and join them, and the trickling
      // faults would not arrive piece by piece.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::lock_guard lock(mutex);
      // Checked under the lock that also guards `clients`: either stop sees this socket in the
      // list and shuts it down, or the socket is closed here. None slips in between.
      if (stopped) {
        ::close(fd);
        return;
      }
      clients.push_back(fd);
      workers.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Writing under the lock keeps the log's lines whole when several connections record at once.
  // The file is opened and closed for each request, so a reader sees the line right after it.
  void Record(const Request& r) {
    std::lock_guard lock(mutex);
    requests.push_back(r);
    if (!log_path.empty()) {
      std::ofstream log(log_path, std::ios::app | std::ios::binary);
      log << FormatRequest(r) << '\n';
    }
  }

  // Waits the fault's delay unless the server stops first; false when it stopped.
  bool Wait(std::chrono::milliseconds delay) {
    // wait_for gives the mutex up while it waits, so a delayed answer doesn't hold up the others.
    // The predicate guards against waking without cause.
    std::unique_lock lock(mutex);
    return !stopping.wait_for(lock, delay, [this] { return stopped; });
  }

  // One answer's sending, held to `rate` bytes per second from its first byte when that is set.
  struct Pace {
    // 0 means no limit. `sent` counts headers and body together, since both go through the same
    // Pace.
    std::uint64_t rate = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
  };

  // Sends in steps and sleeps after each until the bytes so far are due. False means the client
  // has gone or the server is stopping.
  bool Send(int fd, std::string_view data, Pace& pace) {
    if (pace.rate == 0) return SendAll(fd, data.data(), data.size());
    constexpr std::size_t kStep = 16384;
    while (!data.empty()) {
      const std::size_t n = std::min(kStep, data.size());
      if (!SendAll(fd, data.data(), n)) return false;
      data.remove_prefix(n);
      pace.sent += n;
      // The due time comes from the total sent, not from the last step, so rounding in single
      // waits doesn't add up. At 1,000,000 bytes per second the first 16384 bytes are due 16.384
      // ms after the start.
      const auto due = pace.start + std::chrono::microseconds(pace.sent * 1000000 / pace.rate);
      const auto now = std::chrono::steady_clock::now();
      if (due > now && !Wait(std::chrono::duration_cast<std::chrono::milliseconds>(due - now))) return false;
    }
    return true;
  }

  // The page compressed as `encoding` names it, made once per page and encoding.
  Body Compressed(int page, const Body& plain, const std::string& encoding) {
    const auto key = std::make_pair(page, encoding);
    {
      std::lock_guard lock(mutex);
      // The plain page must be the very same object, not just the same number. An answer begun
      // before set_pages may store its old page after the cache was cleared, and this comparison
      // keeps it from being served. The entry also holds the plain page, so its address can't be
      // reused meanwhile.
      if (auto it = compressed.find(key); it != compressed.end() && it->second.first == plain)
        return it->second.second;
    }
    // Compressing is done without the lock so that other connections go on. Two first requests may
    // both do the work; the later result simply replaces an equal one.
    auto made = std::make_shared<const std::string>(Compress(*plain, encoding));
    std::lock_guard lock(mutex);
    compressed[key] = {plain, made};
    return made;
  }

  // Looks up, makes and stores in the same way as Compressed, with the slow part outside the lock.
  // It takes the mutex itself, so it must not be called with it held.
  Body Bomb(std::uint64_t size) {
    {
      std::lock_guard lock(mutex);
      if (auto it = bombs.find(size); it != bombs.end()) return it->second;
    }
    auto made = std::make_shared<const std::string>(GzipOfBlanks(size));
    std::lock_guard lock(mutex);
    bombs[size] = made;
    return made;
  }

  // Chooses the body and the fault under the lock, then waits and sends without it. True lets
  // Serve read another request on the connection; false makes it close, after a failure or because
  // the fault ends that way.
  bool Answer(int fd, const Request& r) {
    Body body;
    std::optional<Fault> fault;
    bool compressing;
    std::chrono::milliseconds before;
    Pace pace;
    // A missing or unreadable page number asks for page 1.
    const int page = r.page.value_or(1);
    // A fault path: /fault/FAULT/v1/points.
    std::string path = r.path;
    std::string faultText;
    if (path.rfind("/fault/", 0) == 0) {
      // 7 is the length of "/fault/". FAULT ends at the next slash, and the rest becomes the path;
      // without such a slash the path is empty and the answer is a 404.
      const std::size_t end = path.find('/', 7);
      faultText = PercentDecoded(std::string_view(path).substr(7, end == std::string::npos ? end : end - 7));
      path = end == std::string::npos ? std::string() : path.substr(end);
    }
    {
      // Settings are copied and the page is held by shared_ptr, so later changes through the
      // Server don't touch an answer on its way.
      std::lock_guard lock(mutex);
      compressing = compress;
      pace.rate = rate;
      before = firstByteDelay;
      if (path != "/v1/points" || r.method != "GET") {
        body = std::make_shared<const std::string>(
            R"({"status":404,"error":"resource_not_found","message":"Resource not found"})");
        // Setting a fault here also keeps path and page faults from applying to an unknown
        // address, and uses up none of their counts.
        fault = Fault::Status(404, *body);
      } else if (page >= 1 && static_cast<std::size_t>(page) <= pages.size()) {
        body = pages[static_cast<std::size_t>(page - 1)];
      } else {
        // Outside the stored pages the answer is a valid page without items that still tells how
        // many pages there are.
        const int n = static_cast<int>(pages.size());
        body = std::make_shared<const std::string>(MakePage({}, page, r.per_page.value_or(25), n, 0));
      }
      if (!fault && !faultText.empty()) {
        try {
          Fault f = ParseFault(faultText, *body);
          // With times 2 the first two requests for this fault text get the fault, and later ones
          // the plain page. The count is shared by all connections and page numbers.
          if (f.times == 0 || ++pathUses[faultText] <= f.times) fault = std::move(f);
        } catch (const std::invalid_argument& e) {
          fault = Fault::Status(
              400, std::string(R"({"status":400,"error":"bad_fault","message":")") + e.what() + "\"}");
        }
      } else if (auto it = faults.find(page); it != faults.end() && !fault) {
        // Copied first, because the entry may be erased on the next line: a fault with times 1 is
        // used now and gone for the next request. A times of 0 never counts down.
        fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0) faults.erase(it);
      }
    }
    // The service's own time before the first byte of any answer, as a real link has it; the rate
    // counts from that byte.
    if (before.count() > 0) {
      if (!Wait(before)) return false;
      // Restarted after the wait, or the delay would count as sending time and let the first bytes
      // through faster than the rate.
      pace.start = std::chrono::steady_clock::now();
    }
    int status = 200;
    // Only a view, so what it points to must live until the last Send. That is why `body`, `error`
    // and `packed` are declared at this level.
    std::string_view send = *body;
    bool cut = false;
    std::string error;
    std::string extra;  // header lines beyond the usual ones
    if (fault) {
      switch (fault->kind) {
        case FaultKind::EmptyBody:
          send = {};
          break;
        case FaultKind::ErrorStatus:
          status = fault->status;
          error = fault->body.empty()
                      ? R"({"status":)" + std::to_string(status) +
                            R"(,"error":"service_unavailable","message":"Service unavailable"})"
                      : fault->body;
          send = error;
          break;
        case FaultKind::BrokenConnection:
          cut = true;
          break;
        case FaultKind::Slow:
          if (!Wait(fault->delay)) return false;
          break;
        case FaultKind::Trickle:
          // This and the next three cases write their own headers and return, so nothing below
          // applies to them.
          return Trickle(fd, *body, *fault);
        case FaultKind::BodyTrickle:
          return BodyTrickle(fd, *body, *fault);
        case FaultKind::EndlessBody:
          return Endless(fd, pace);
        case FaultKind::EndlessChunkSize:
          return EndlessChunkSize(fd);
        case FaultKind::Redirect:
          // A code outside 300 to 399 is sent as 302, as a client would not follow it. The page's
          // text still goes along as the body.
          status = fault->status >= 300 && fault->status < 400 ? fault->status : 302;
          extra += "Location: " + fault->location + "\r\n";
          break;
        case FaultKind::GzipBomb:
          // Assigned to `body` first, so that the view below has an owner.
          body = Bomb(fault->bytes);
          send = *body;
          extra += "Content-Encoding: gzip\r\n";
          break;
        case FaultKind::GzipMembers:
        case FaultKind::GzipCut:
        case FaultKind::GzipTrailing:
          body = std::make_shared<const std::string>(BrokenGzip(*body, *fault));
          send = *body;
          extra += "Content-Encoding: gzip\r\n";
          break;
      }
    }
    // Pages are compressed when asked; error bodies, faults and the empty pages after the last go
    // as they are.
    Body packed;
    if (compressing && !fault && page >= 1 && path == "/v1/points") {
      if (const std::string encoding = Encoding(r); !encoding.empty()) {
        packed = Compressed(page, body, encoding);
        send = *packed;
        extra += "Content-Encoding: " + encoding + "\r\nVary: Accept-Encoding\r\n";
      }
    }
    // The length is that of the bytes to be sent, after any compression. For a broken connection
    // it is still the full length, which is how the client can tell that the body is short.
    const std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                             "\r\nContent-Type: application/json; charset=utf-8\r\n" + extra +
                             "Content-Length: " + std::to_string(send.size()) + "\r\n\r\n";
    if (!Send(fd, head, pace)) return false;
    if (cut) {
      Send(fd, send.substr(0, send.size() / 2), pace);
      return false;  // the connection closes mid-body
    }
    return Send(fd, send, pace);
  }

  // The whole answer, headers first, a few bytes at a time; the connection closes after it.
  bool Trickle(int fd, const std::string& body, const Fault& fault) {
    const std::string all =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    // At least 1, because a step of 0 would never get to the end of the loop.
    const std::size_t step = static_cast<std::size_t>(std::max<std::uint64_t>(fault.bytes, 1));
    for (std::size_t at = 0; at < all.size(); at += step) {
      if (!SendAll(fd, all.data() + at, std::min(step, all.size() - at))) return false;
      // The wait also follows the last piece, so the connection closes one delay after the answer
      // is complete.
      if (!Wait(fault.delay)) return false;
    }
    // False even after a full answer, so that Serve closes the connection.
    return false;
  }

  // The headers at once, then the body a few bytes at a time; the connection closes after it.
  bool BodyTrickle(int fd, const std::string& body, const Fault& fault) {
    const std::size_t step = static_cast<std::size_t>(std::max<std::uint64_t>(fault.bytes, 1));
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\n";
    std::string wire;
    // How much of `wire` goes out right behind the headers. For body-pause it is 0, so the client
    // gets the headers and then waits a full delay for the first body byte.
    std::size_t first = fault.first_at_once ? std::min(step, body.size()) : 0;
    switch (fault.framing) {
      case Framing::Length:
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        wire = body;
        break;
      case Framing::Close:
        head += "Connection: close\r\n";
        wire = body;
        break;
      case Framing::Chunked: {
        head += "Transfer-Encoding: chunked\r\n";
        char size[32];
        for (std::size_t at = 0; at < body.size(); at += step) {
          const std::size_t n = std::min(step, body.size() - at);
          // Chunk sizes are hexadecimal: 26 bytes are announced as "1a".
          std::snprintf(size, sizeof size, "%zx\r\n", n);
          // With 10 bytes per step that is "a" and its line end, 3 bytes, then 10 of data and 2
          // for the closing line end: 15.
          if (at == 0 && fault.first_at_once) first = std::strlen(size) + n + 2;  // the first chunk whole
          wire += size;
          wire.append(body, at, n);
          wire += "\r\n";
        }
        // The zero-size chunk ends the body; for an empty page it is all there is.
        wire += "0\r\n\r\n";
        break;
      }
    }
    head += "\r\n";
    if (!SendAll(fd, head.data(), head.size()) || !SendAll(fd, wire.data(), first)) return false;
    // Steps count bytes on the wire, so after the first chunk a piece may end inside a size line
    // or between two chunks.
    for (std::size_t at = first; at < wire.size(); at += step) {
      if (!Wait(fault.delay)) return false;
      if (!SendAll(fd, wire.data() + at, std::min(step, wire.size() - at))) return false;
    }
    return false;
  }

  // A chunk-size line without end, as fast as the client takes it, for at most kEndlessFor.
  bool EndlessChunkSize(int fd) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nTransfer-Encoding: "
        "chunked\r\n\r\n";
    if (!SendAll(fd, head.data(), head.size())) return false;
    // '1' is a valid hex digit, so a client sees a size that keeps growing and never reaches its
    // line end.
    const std::string digits(65536, '1');
    const auto until = std::chrono::steady_clock::now() + kEndlessFor;
    // Time and stop are looked at between blocks. A send that blocks on a slow client is ended by
    // stop, which shuts the socket down.
    while (std::chrono::steady_clock::now() < until) {
      {
        std::lock_guard lock(mutex);
        if (stopped) return false;
      }
      if (!SendAll(fd, digits.data(), digits.size())) return false;
    }
    return false;
  }

  // Points without end, until the client goes or the server stops.
  bool Endless(int fd, Pace& pace) {
    // There is no length and no chunking, so only the closing of the connection could end this
    // body. The array is opened here and never closed.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nConnection: close\r\n\r\n"
        "{\"total_pages\":1,\"items\":[";
    if (!Send(fd, head, pace)) return false;
    // Whole items, each with its comma, so that one block can follow another and still read as one
    // array.
    std::string chunk;
    while (chunk.size() < 65536) chunk += R"({"name":"X","type":["parcel_locker"]},)";
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (stopped) return false;
      }
      if (!Send(fd, chunk, pace)) return false;
    }
  }

  // The thread of one connection: reads a head, records it, answers it, and starts over until
  // something asks to close. Each way out passes `done`.
  void Serve(int fd) {
    std::string buffer;
    char chunk[16384];
    for (;;) {
      std::size_t end;
      // Bytes left from the last read are searched first, so requests sent together are answered
      // in order without another recv.
      while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        // Limits how much a client can make the server keep without ever ending its headers.
        if (buffer.size() > 65536) goto done;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        // 0 means the client closed its side, or stop shut the socket down.
        if (n <= 0) goto done;
        buffer.append(chunk, static_cast<std::size_t>(n));
        // A TLS handshake (its first record is type 22) on this plain port gets what a web server
        // answers it, so that the client's handshake fails at once.
        if (buffer[0] == '\x16') {
          const char refusal[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
          // One less than the array, to leave out its closing zero byte.
          SendAll(fd, refusal, sizeof refusal - 1);
          goto done;
        }
      }
      {
        Request r;
        if (!ParseHead(std::string_view(buffer).substr(0, end), r)) goto done;
        // The 4 is the blank line's "\r\n\r\n". What follows belongs to the next request.
        // ParseHead has copied its strings by now, so erasing doesn't pull them away.
        buffer.erase(0, end + 4);  // a GET has no body
        // Recorded before the answer, so a request counts even when its answer is cut off or
        // fails.
        Record(r);
        if (!Answer(fd, r)) goto done;
        const auto connection = r.header("Connection");
        if (connection && SameLetters(*connection, "close")) goto done;
      }
    }
  done:
    // Leaving the list and closing happen under one lock. If the socket were closed first, its
    // number could be given to a new connection, and stop would shut down the wrong one.
    std::lock_guard lock(mutex);
    if (auto it = std::find(clients.begin(), clients.end(), fd); it != clients.end()) {
      clients.erase(it);
      ::close(fd);
    }
  }
};

// The first header of that name, whatever its case. A repeated header's later values are seen only
// in `headers`.
std::optional<std::string> Request::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (SameLetters(n, name)) return v;
  return std::nullopt;
}

// One line per request, such as "GET /v1/points?page=2 | Accept: text/html", with the headers in
// the order they came.
std::string FormatRequest(const Request& r) {
  std::string line = r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query);
  for (const auto& [n, v] : r.headers) line += " | " + n + ": " + v;
  return line;
}

// Listens and accepts as soon as it returns, with no pages yet. A failure throws before any thread
// exists, so there is nothing to join.
Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->compress = impl_->options.compress;
  impl_->rate = impl_->options.rate;
  impl_->firstByteDelay = impl_->options.delay;
  in_addr address{};
  // inet_pton takes numeric addresses only, so "localhost" is refused. The shift leaves the first
  // part of the address, which is 127 for the whole loopback range.
  if (inet_pton(AF_INET, impl_->options.listen.c_str(), &address) != 1 ||
      (ntohl(address.s_addr) >> 24) != 127)
    throw std::invalid_argument("the ShipX stand-in listens on loopback addresses only, not " +
                                impl_->options.listen);
  impl_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->listener < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int one = 1;
  // Lets a restarted server bind its port again while old connections are still in TIME_WAIT.
  setsockopt(impl_->listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = address;
  sa.sin_port = htons(impl_->options.port);
  if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(impl_->listener, 64) != 0) {
    // Read before close, which may change errno.
    const std::string why = std::strerror(errno);
    ::close(impl_->listener);
    throw std::runtime_error("cannot listen on " + impl_->options.listen + ": " + why);
  }
  socklen_t len = sizeof sa;
  // With port 0 the kernel chooses one, and this is how the real number is learned.
  getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&sa), &len);
  impl_->port = ntohs(sa.sin_port);
  // Last, because the thread uses the listener and the settings above.
  impl_->acceptor = std::thread([this] { impl_->Accept(); });
}

// Destroying a std::thread that wasn't joined would end the process, so stopping can't be left to
// the caller.
Server::~Server() {
  stop();
}

// The flag is set first, then blocked calls are woken and threads joined. A second call finds
// `stopped` set and returns.
void Server::stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(impl_->mutex);
    if (impl_->stopped) return;
    impl_->stopped = true;
    ::shutdown(impl_->listener, SHUT_RDWR);
    // Shut down but not closed: each Serve thread closes its own socket.
    for (int fd : impl_->clients) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->stopping.notify_all();
  // The acceptor is joined before the workers are taken, because until then it could add another
  // one.
  impl_->acceptor.join();
  {
    std::lock_guard lock(impl_->mutex);
    // Moved out so that the joins run without the lock, which each worker needs once more at its
    // end. Holding it here would be a deadlock.
    workers.swap(impl_->workers);
  }
  for (auto& w : workers) w.join();
  ::close(impl_->listener);
}

// Set once in the constructor, so it is read without the lock.
std::uint16_t Server::port() const {
  return impl_->port;
}
std::string Server::base_url() const {
  return "http://" + impl_->options.listen + ":" + std::to_string(impl_->port);
}

// Replaces all pages at once, the first being page 1. The strings are moved into shared objects
// before the lock is taken, and answers under way keep the old ones alive.
void Server::set_pages(std::vector<std::string> bodies) {
  std::vector<Body> pages;
  pages.reserve(bodies.size());
  for (auto& b : bodies) pages.push_back(std::make_shared<const std::string>(std::move(b)));
  std::lock_guard lock(impl_->mutex);
  impl_->pages = std::move(pages);
  impl_->compressed.clear();
}

void Server::fail_page(int page, Fault fault) {
  // A bomb is made now, so that making it delays no answer.
  if (fault.kind == FaultKind::GzipBomb) impl_->Bomb(fault.bytes);
  // Taken only after Bomb, which locks the same mutex; std::mutex can't be locked twice by one
  // thread.
  std::lock_guard lock(impl_->mutex);
  // A page has one fault at a time, and a new one replaces the old with its count.
  impl_->faults[page] = std::move(fault);
}

void Server::set_compression(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->compress = on;
}

// Holds for answers that start after the call; 0 lifts the limit.
void Server::set_rate(std::uint64_t bytes_per_second) {
  std::lock_guard lock(impl_->mutex);
  impl_->rate = bytes_per_second;
}

void Server::set_delay(std::chrono::milliseconds before_first_byte) {
  std::lock_guard lock(impl_->mutex);
  impl_->firstByteDelay = before_first_byte;
}

void Server::clear_faults() {
  std::lock_guard lock(impl_->mutex);
  // Only the faults set by page go. The counts of fault paths stay as they are.
  impl_->faults.clear();
}

// A copy, so the caller can go through it while connections add more.
std::vector<Request> Server::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

void Server::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
}

// Takes effect with the next request, and an empty path turns the log off. Lines are added to what
// the file already holds.
void Server::log_to(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->log_path = path;
}

}  // namespace shipx_standin
