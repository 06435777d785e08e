// HttpGet over libcurl: one easy handle per request, the body appended into one buffer that is
// reserved from the announced length, so a page of a megabyte is copied once. HttpPolaczenia is a
// share handle of curl's connection cache (and name cache): the easy handles made for one
// download's pages leave their connection in it and take it from there. It has no locks, so it
// belongs to one thread at a time, as the download that owns it does.
//
// The bounds: curl's own deadline (CURLOPT_TIMEOUT_MS) and, for the least rate, the watch both
// clients share (platform/http_transfer.h) in the progress callback; the body's size in the write
// callback, after curl's decoding (CURLOPT_ACCEPT_ENCODING), so a compressed body counts decoded.
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "platform/handle.h"
#include "platform/http.h"
#include "platform/http_transfer.h"

namespace paczki::platform {
namespace {

// The numbers of the portable table are curl's own.
static_assert(BladCurl(CURLE_COULDNT_RESOLVE_HOST) == HttpBlad::Nazwa);
static_assert(BladCurl(CURLE_COULDNT_CONNECT) == HttpBlad::Polaczenie);
static_assert(BladCurl(CURLE_SSL_CONNECT_ERROR) == HttpBlad::Tls);
static_assert(BladCurl(CURLE_PEER_FAILED_VERIFICATION) == HttpBlad::Tls);
static_assert(BladCurl(CURLE_OPERATION_TIMEDOUT) == HttpBlad::Termin);
static_assert(BladCurl(CURLE_ABORTED_BY_CALLBACK) == HttpBlad::Predkosc);
static_assert(BladCurl(CURLE_FILESIZE_EXCEEDED) == HttpBlad::Rozmiar);
static_assert(BladCurl(CURLE_BAD_CONTENT_ENCODING) == HttpBlad::Kodowanie);
static_assert(BladCurl(CURLE_PARTIAL_FILE) == HttpBlad::Przerwane);
static_assert(BladCurl(CURLE_URL_MALFORMAT) == HttpBlad::Adres);

using UniqueCurl = UniqueAny<CURL*, &curl_easy_cleanup>;
using UniqueCurlList = UniqueAny<curl_slist*, &curl_slist_free_all>;
using UniqueCurlShare = UniqueAny<CURLSH*, &curl_share_cleanup>;

struct Transfer {
  CURL* curl = nullptr;
  std::string* body = nullptr;
  std::size_t limit = 0;
  StrazTransferu* straz = nullptr;
  bool reserved = false;
  bool outOfMemory = false;
  bool tooLarge = false;
  HttpBlad stopped = HttpBlad::Brak;  // why the progress callback stopped the transfer
  curl_off_t seen = 0;                // the body's bytes the watch was told of
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > t.limit - t.body->size()) {
    // Returning less than was given makes curl end the transfer.
    t.tooLarge = true;
    return 0;
  }
  try {
    if (!t.reserved) {
      t.reserved = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        t.body->reserve(std::min(static_cast<std::size_t>(length), t.limit));
    }
    t.body->append(data, n);
  } catch (const std::bad_alloc&) {
    t.outOfMemory = true;  // the caller rethrows
    return 0;
  }
  return n;
}

// Called as bytes arrive and at least once a second while none do. `now` counts the body as it
// comes off the connection (compressed, when it is).
int Progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (now > t.seen) {
    t.straz->Przyjeto(static_cast<std::uint64_t>(now - t.seen));
    t.seen = now;
  }
  const HttpBlad b = t.straz->Sprawdz(StrazTransferu::Zegar::now());
  if (b == HttpBlad::Brak) return 0;
  t.stopped = b;
  return 1;
}

}  // namespace

struct HttpPolaczenia::Stan {
  UniqueCurlShare share;  // none: every request connects anew
};

HttpPolaczenia::HttpPolaczenia() : stan_(std::make_unique<Stan>()) {
  UniqueCurlShare share(curl_share_init());
  if (share && curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK)
    stan_->share = std::move(share);
}

// Every easy handle that used the share has been cleaned up by then (each lives in one HttpGet),
// so the cleanup closes the kept connections.
HttpPolaczenia::~HttpPolaczenia() = default;

HttpResponse HttpGet(HttpPolaczenia& polaczenia, const std::string& url, const std::string& headerName,
                     const std::string& headerValue, const HttpGranice& granice) {
  HttpResponse response;
  const auto failed = [](HttpBlad blad, std::string slowa) {
    HttpResponse r;
    r.blad = blad;
    r.bladKlienta = std::move(slowa);
    return r;
  };
  UniqueCurl curl(curl_easy_init());
  if (!curl) return failed(HttpBlad::Inny, "curl: curl_easy_init");
  UniqueCurlList headers(curl_slist_append(nullptr, (headerName + ": " + headerValue).c_str()));
  if (!headers) throw std::bad_alloc();

  StrazTransferu straz(granice, StrazTransferu::Zegar::now());
  Transfer transfer{curl.get(), &response.body, granice.tresc, &straz};
  CURL* c = curl.get();
  char errors[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // The library has no signal handlers of its own and must not get curl's.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, kHttpKodowania);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(granice.termin.count()));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(granice.termin.count()));
  // An announced length past the bound ends the request before its body.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(granice.tresc));
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (CURLSH* share = polaczenia.stan().share.get()) curl_easy_setopt(c, CURLOPT_SHARE, share);

  const CURLcode rc = curl_easy_perform(c);
  if (transfer.outOfMemory || rc == CURLE_OUT_OF_MEMORY) throw std::bad_alloc();
  if (rc != CURLE_OK) {
    HttpBlad blad = BladCurl(rc);
    if (transfer.tooLarge) blad = HttpBlad::Rozmiar;
    if (transfer.stopped != HttpBlad::Brak) blad = transfer.stopped;
    return failed(blad, "curl " + std::to_string(static_cast<int>(rc)) + ": " +
                            (errors[0] ? std::string(errors) : std::string(curl_easy_strerror(rc))));
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace paczki::platform
