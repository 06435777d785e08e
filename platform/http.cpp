// HttpRequest over the OS's exchange (platform/http_exchange.h): the redirects followed by the
// library's own rule, the bounds watched between every step, the body decoded as it arrives. All of
// it on the caller's thread, which waits for the exchange no longer than the watch allows.
#include <algorithm>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/text.h"
#include "platform/http.h"
#include "platform/http_exchange.h"
#include "platform/http_transfer.h"
#include "platform/trace.h"

namespace paczki::platform {
namespace {

// Other shares its text with a value outside the enumerators. There is no default case, so a
// compiler that checks switches over enums can name an enumerator added later and forgotten here.
const char* ErrorName(HttpError e) {
  switch (e) {
    case HttpError::None:
      return "none";
    case HttpError::Address:
      return "the address cannot be asked";
    case HttpError::Name:
      return "the name does not resolve";
    case HttpError::Connection:
      return "no connection";
    case HttpError::Tls:
      return "TLS failed";
    case HttpError::Deadline:
      return "the deadline passed";
    case HttpError::Rate:
      return "slower than the least rate";
    case HttpError::Size:
      return "larger than its bound";
    case HttpError::Encoding:
      return "the body does not decode";
    case HttpError::Broken:
      return "the connection broke";
    case HttpError::Redirect:
      return "a redirect refused";
    case HttpError::TooManyRedirects:
      return "too many redirects";
    case HttpError::Other:
      break;
  }
  return "the client failed";
}

}  // namespace

// The state behind one HttpRequest. Start pulls events until a final head is there and then makes
// the decoder; Read feeds that decoder until the body ends. Both take their events through Next,
// and each failure goes through Fail, so error, words and over change together.
struct HttpRequest::Transfer {
  Transfer(HttpConnections& c, std::string u, std::vector<std::string> h, const HttpLimits& l)
      : connections(c), url(std::move(u)), headers(std::move(h)), limits(l) {}

  // Kept as a reference and handed to a new exchange at each hop, so the HttpConnections must
  // outlive the request.
  HttpConnections& connections;
  std::string url;
  std::vector<std::string> headers;
  HttpLimits limits;
  // Start puts a fresh watch in its place. The initialiser reads limits, so limits has to stay
  // declared above it.
  TransferWatch watch{limits, TransferWatch::Clock::now()};
  std::optional<HttpExchange> exchange;
  // A copy of the last head received: status and length stay readable after the exchange is gone.
  HttpHead head;
  // Present only once Start has succeeded, which is how Read knows that there is a body to give.
  std::optional<BodyDecoder> decoder;
  std::uint64_t received = 0;  // the final answer's body as sent
  bool started = false;
  bool over = false;
  HttpError error = HttpError::None;
  std::string words;

  // The trace's one line of the request, when it ends; its time from Start.
  trace::Stopwatch took;
  std::uint64_t decoded = 0;

  // over is set only by a failure or by the End event, so a caller that took every byte but never
  // made the Read that returns empty is reported here too.
  ~Transfer() {
    if (started && !over)
      PACZKI_TRACE(Warning, "GET ", trace::UrlWithoutSecrets(url), ": the caller stopped reading after ",
                   decoded, " bytes of the body (status ", head.status, ") after ", took);
  }

  // Ends the request for good. The text comes by value because callers pass exchange->words(),
  // which dies with the exchange reset below. The head is left alone, so status() may still give
  // the code of an answer that failed later. Returns false so that Start can return the call
  // itself.
  bool Fail(HttpError e, std::string w) {
    error = e;
    words = std::move(w);
    over = true;
    exchange.reset();
    PACZKI_TRACE(Error, "GET ", trace::UrlWithoutSecrets(url), " ended after ", took, ": ", ErrorName(e),
                 ": ", trace::Quoted{words}, " (status ", head.status, ", ", received,
                 " bytes of the body as sent)");
    return false;
  }

  // The exchange's next event within the bounds; nothing when a bound ended the request.
  std::optional<HttpExchange::Event> Next() {
    // The bounds are checked before every wait, so pieces that keep arriving cannot put the check
    // off. A wait that ends with no event just goes round again, hence Next never returns
    // Event::None.
    for (;;) {
      const auto now = TransferWatch::Clock::now();
      if (const HttpError passed = watch.Check(now); passed != HttpError::None) {
        Fail(passed, "przerwane po " + std::to_string(received) + " bajtach treści");
        return std::nullopt;
      }
      const HttpExchange::Event e = exchange->Wait(watch.UntilCheck(now));
      if (e != HttpExchange::Event::None) return e;
    }
  }

  bool Start() {
    started = true;
    took = trace::Stopwatch();
    // The time between construction and Start does not count. The one watch then serves all hops:
    // a redirect does not renew the deadline.
    watch = TransferWatch(limits, TransferWatch::Clock::now());
    PACZKI_TRACE(Debug, "GET ", trace::UrlWithoutSecrets(url), " with ", [&] {
      std::string shown;
      for (const std::string& h : headers) {
        // "Accept-Encoding: gzip" has its colon at 15, so the value starts at 17; a line without
        // ": " is shown as a name with an empty value.
        const std::size_t colon = h.find(": ");
        shown += (shown.empty() ? "" : ", ") +
                 trace::HeaderWithoutSecrets(h.substr(0, colon),
                                             colon == std::string::npos ? "" : h.substr(colon + 2));
      }
      return shown;
    }());
    // redirects counts the hops already followed. With a maximum of 5, the sixth exchange may
    // still bring the final answer, but a redirect from it is refused.
    for (int redirects = 0;; ++redirects) {
      exchange.emplace(connections, url, headers, watch.Left(TransferWatch::Clock::now()), limits.maxBody);
      const auto e = Next();
      if (!e) return false;
      // A piece or an end before any head leaves no status to report, so it counts as a broken
      // answer.
      if (*e != HttpExchange::Event::Head) {
        if (*e == HttpExchange::Event::Failed) return Fail(exchange->error(), exchange->words());
        return Fail(HttpError::Broken, "odpowiedź bez nagłówków");
      }
      head = exchange->head();
      if (!IsFollowedRedirect(head.status)) break;
      if (redirects == kHttpMaxRedirects) {
        // Appended piece by piece: GCC 12 at -O3 takes the concatenation of a constant's text for
        // an overlapping copy.
        std::string why = "więcej niż ";
        why += std::to_string(kHttpMaxRedirects);
        why += " przekierowań, ostatnie pod ";
        why += url;
        return Fail(HttpError::TooManyRedirects, std::move(why));
      }
      // The base is the address of the hop that answered, not the first one asked, so a relative
      // Location after several hops resolves correctly.
      RedirectTarget next = ResolveRedirect(url, head.location);
      if (next.error != HttpError::None) return Fail(next.error, std::move(next.words));
      exchange.reset();
      PACZKI_TRACE(Info, "GET ", trace::UrlWithoutSecrets(url), ": ", head.status, ", redirected to ",
                   trace::UrlWithoutSecrets(next.url));
      // Replaced only after the trace line has shown both addresses; the next round asks this
      // address and resolves against it.
      url = std::move(next.url);
    }
    if (head.length && *head.length > limits.maxBody)
      return Fail(HttpError::Size, "zapowiedziano " + std::to_string(*head.length) + " bajtów");
    decoder.emplace(head.encoding, limits.maxBody);
    return true;
  }

  // Decoded bytes are drained first, and the network is asked only when the decoder has nothing to
  // give. One piece as sent may yield several decoded pieces or none. After the end, after a
  // failure or without a successful Start, each call returns empty.
  std::string_view Read() {
    if (over || !decoder) return {};
    for (;;) {
      std::string_view piece;
      if (const HttpError e = decoder->Next(piece); e != HttpError::None) {
        Fail(e, decoder->failure());
        return {};
      }
      // An empty piece here means that the decoder needs more input. It must not be returned, as
      // the caller would take it for the end of the body.
      if (!piece.empty()) {
        decoded += piece.size();
        return piece;
      }
      const auto e = Next();
      if (!e) return {};
      switch (*e) {
        case HttpExchange::Event::Piece: {
          const std::string_view sent = exchange->piece();
          received += sent.size();
          watch.Received(sent.size());
          // Catches a body whose length was not announced. The exchange reads up to maxBody + 1
          // bytes, and that one extra byte trips this test: with a bound of 1000, 1000 bytes pass
          // and 1001 fail.
          if (received > limits.maxBody) {
            Fail(HttpError::Size, "ponad " + std::to_string(limits.maxBody) + " bajtów");
            return {};
          }
          decoder->Feed(sent);
          break;
        }
        case HttpExchange::Event::End:
          // An answer with a body (not 204 or 304) that ends before its announced length broke off.
          if (head.length && received != *head.length && head.status != 204 && head.status != 304) {
            Fail(HttpError::Broken,
                 std::to_string(received) + " z " + std::to_string(*head.length) + " bajtów");
          } else if (const HttpError d = decoder->Finish(); d != HttpError::None) {
            // Reached only when the length raised no objection, so a gzip body cut short of its
            // announced length is reported as Broken, not Encoding. Without an announced length,
            // the decoder's Finish is the only check that the body is whole.
            Fail(d, decoder->failure());
          } else {
            // error stays None, which tells the caller that the empty piece means a whole body.
            over = true;
            exchange.reset();
            PACZKI_TRACE(Info, "GET ", trace::UrlWithoutSecrets(url), ": ", head.status, ", ", decoded,
                         " bytes (", received, " as sent, encoding ", trace::Quoted{head.encoding}, ") in ",
                         took);
          }
          return {};
        case HttpExchange::Event::Failed:
          Fail(exchange->error(), exchange->words());
          return {};
        // A further Head is ignored, and None does not get past Next; both simply lead to another
        // round.
        case HttpExchange::Event::Head:
        case HttpExchange::Event::None:
          break;
      }
    }
  }
};

HttpRequest::HttpRequest(HttpConnections& connections, std::string url, std::string_view headerName,
                         std::string_view headerValue, const HttpLimits& limits)
    : transfer_(std::make_unique<Transfer>(
          connections, std::move(url),
          std::vector<std::string>{std::string(headerName) + ": " + std::string(headerValue),
                                   std::string("Accept-Encoding: ") + kHttpAcceptEncoding},
          limits)) {}

HttpRequest::~HttpRequest() = default;

// A second call sends nothing and gives the outcome so far: false also when Start succeeded but a
// later Read failed.
bool HttpRequest::Start() {
  if (transfer_->started) return transfer_->error == HttpError::None;
  return transfer_->Start();
}

// 0 until a head arrives. If a hop after a redirect fails before its own head, this is still the
// redirect's status.
int HttpRequest::status() const {
  return transfer_->head.status;
}

std::optional<std::uint64_t> HttpRequest::announcedLength() const {
  return transfer_->head.length;
}

std::string_view HttpRequest::Read() {
  return transfer_->Read();
}

HttpError HttpRequest::error() const {
  return transfer_->error;
}

const std::string& HttpRequest::clientWords() const {
  return transfer_->words;
}

HttpResponse HttpGet(HttpConnections& connections, const std::string& url, const std::string& headerName,
                     const std::string& headerValue, const HttpLimits& limits) {
  HttpRequest request(connections, url, headerName, headerValue, limits);
  HttpResponse response;
  // Builds a new response, so a partly read body and the status received are dropped with the
  // failure.
  const auto failed = [&] {
    HttpResponse r;
    r.error = request.error();
    r.clientWords = request.clientWords();
    return r;
  };
  if (!request.Start()) return failed();
  // A plain page is copied once: the buffer is reserved from the announced length.
  if (const auto length = request.announcedLength())
    response.body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, limits.maxBody)));
  // Each view is appended before the next Read ends its life. The loop stops on an empty piece,
  // which a failure gives as well, hence the error check after it.
  for (std::string_view piece; !(piece = request.Read()).empty();) response.body.append(piece);
  if (request.error() != HttpError::None) return failed();
  response.status = request.status();
  return response;
}

namespace {

// An absolute address split as RFC 3986 reads it; `scheme` lower case. An empty optional part is
// absent ("?" alone is an empty query, kept apart from none).
struct Address {
  std::string scheme;
  // Set whenever "//" was there, even with nothing after it; a reference without "//" takes the
  // base's authority.
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
};

// ASCII letters alone, whatever locale the host's process has set.
bool SchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return letter || (!first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
}

// A reference split into its parts; the fragment dropped.
Address Split(std::string_view ref) {
  Address a;
  // The fragment goes first, so a ":" or "?" inside it is not taken for a separator.
  ref = ref.substr(0, ref.find('#'));
  const std::size_t colon = ref.find(':');
  // A colon ends a scheme only before the first "/" or "?": "a/b:c" is all path. If neither
  // occurs, the search gives npos, which is larger than any colon's position.
  if (colon != std::string_view::npos && colon > 0 && colon < ref.find_first_of("/?")) {
    bool valid = true;
    for (std::size_t i = 0; i < colon; ++i) valid = valid && SchemeChar(ref[i], i == 0);
    if (valid) {
      a.scheme = text::ToLowerAscii(ref.substr(0, colon));
      ref.remove_prefix(colon + 1);
    }
  }
  if (ref.substr(0, 2) == "//") {
    ref.remove_prefix(2);
    const std::size_t end = ref.find_first_of("/?");
    a.authority = std::string(ref.substr(0, end));
    ref = end == std::string_view::npos ? std::string_view() : ref.substr(end);
  }
  const std::size_t q = ref.find('?');
  a.path = std::string(ref.substr(0, q));
  if (q != std::string_view::npos) a.query = std::string(ref.substr(q + 1));
  return a;
}

// RFC 3986, 5.2.4: "." and ".." taken out of a path.
std::string RemoveDotSegments(std::string_view in) {
  // Segments move from in to out, and ".." drops the last one moved: for "/a/b/../c", out grows to
  // "/a/b", shrinks to "/a" and ends as "/a/c". With out empty there is nothing to drop, so
  // "/../x" gives "/x".
  std::string out;
  while (!in.empty()) {
    if (in.substr(0, 3) == "../") {
      in.remove_prefix(3);
    } else if (in.substr(0, 2) == "./") {
      in.remove_prefix(2);
    } else if (in.substr(0, 3) == "/./") {
      in.remove_prefix(2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.substr(0, 4) == "/../" || in == "/..") {
      in = in.size() == 3 ? std::string_view("/") : in.substr(3);
      const std::size_t last = out.rfind('/');
      out.erase(last == std::string::npos ? 0 : last);
    } else if (in == "." || in == "..") {
      in = {};
    } else {
      // The search starts at 1 so that a leading slash travels with its segment. At least one
      // character is taken each time, so the loop ends.
      const std::size_t next = in.find('/', 1);
      out.append(in.substr(0, next));
      in = next == std::string_view::npos ? std::string_view() : in.substr(next);
    }
  }
  return out;
}

}  // namespace

RedirectTarget ResolveRedirect(std::string_view from, std::string_view location) {
  const auto refused = [](std::string words) {
    return RedirectTarget{{}, HttpError::Redirect, std::move(words)};
  };
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t'))
    location.remove_prefix(1);
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t' || location.back() == '\r' ||
                               location.back() == '\n'))
    location.remove_suffix(1);
  if (location.empty()) return refused("przekierowanie bez adresu (Location)");
  std::string escaped;
  for (const char c : location) {
    // As a signed char, a byte from 0x80 up would be negative and fall under the control-character
    // test below.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f)
      return refused("przekierowanie pod niepoprawny adres: " + std::string(location));
    // "%" passes unchanged, so escapes already present are not escaped twice. Other bytes become
    // "%" and two hex digits: 0xC5 gives "%C5".
    if (u < 0x80) {
      escaped += c;
      continue;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    escaped += '%';
    escaped += kHex[u >> 4];
    escaped += kHex[u & 15];
  }

  const Address base = Split(from);
  const Address ref = Split(escaped);
  Address target;
  if (!ref.scheme.empty()) {
    target = ref;
    target.path = RemoveDotSegments(ref.path);
  } else {
    target.scheme = base.scheme;
    if (ref.authority) {
      target.authority = ref.authority;
      target.path = RemoveDotSegments(ref.path);
      target.query = ref.query;
    } else {
      target.authority = base.authority;
      // "?p=2" keeps the base's path and changes the query; a reference with neither path nor
      // query keeps both.
      if (ref.path.empty()) {
        target.path = base.path;
        target.query = ref.query ? ref.query : base.query;
      } else {
        if (ref.path.front() == '/') {
          target.path = RemoveDotSegments(ref.path);
        } else if (base.authority && base.path.empty()) {
          // Without the added slash, the path would run into the host when the address is joined
          // again.
          target.path = RemoveDotSegments("/" + ref.path);
        } else {
          // The base's last segment is replaced: "/a/b" with "c" gives "/a/c", while "/a/b/" gives
          // "/a/b/c".
          const std::size_t slash = base.path.rfind('/');
          target.path = RemoveDotSegments(
              (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + ref.path);
        }
        target.query = ref.query;
      }
    }
  }
  if (target.scheme != "http" && target.scheme != "https")
    return refused("przekierowanie pod adres, który nie jest http ani https: " + std::string(location));
  // The host is what follows any user information and comes before any port.
  const std::string authority = target.authority.value_or("");
  // From "u@h:80" this leaves "h:80"; a port with no host before it leaves a leading colon, which
  // is refused next.
  const std::string host =
      authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  if (host.empty() || host.front() == ':')
    return refused("przekierowanie pod niepoprawny adres: " + std::string(location));
  if (target.path.empty()) target.path = "/";
  RedirectTarget next;
  next.url = target.scheme + "://" + authority + target.path + (target.query ? "?" + *target.query : "");
  // Compared with the hop just left, so a step down to http is refused wherever in the chain it
  // comes; http to https passes.
  if (base.scheme == "https" && target.scheme == "http")
    return refused("przekierowanie z https na http: " + next.url);
  return next;
}

}  // namespace paczki::platform
