// HttpGet over libcurl: one easy handle per request, the body appended into one buffer that is
// reserved from the announced length, so a page of a megabyte is copied once. HttpPolaczenia is a
// share handle of curl's connection cache (and name cache): the easy handles made for one
// download's pages leave their connection in it and take it from there. It has no locks, so it
// belongs to one thread at a time, as the download that owns it does.
#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <new>
#include <utility>

#include "platform/handle.h"

namespace paczki::platform {
namespace {

using UniqueCurl = UniqueAny<CURL*, &curl_easy_cleanup>;
using UniqueCurlList = UniqueAny<curl_slist*, &curl_slist_free_all>;
using UniqueCurlShare = UniqueAny<CURLSH*, &curl_share_cleanup>;

struct Transfer {
  CURL* curl = nullptr;
  std::string* body = nullptr;
  bool reserved = false;
  bool outOfMemory = false;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  try {
    if (!t.reserved) {
      t.reserved = true;
      curl_off_t length = -1;
      if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        t.body->reserve(static_cast<std::size_t>(length));
    }
    t.body->append(data, n);
  } catch (const std::bad_alloc&) {
    // Returning less than was given makes curl end the transfer; the caller then rethrows.
    t.outOfMemory = true;
    return 0;
  }
  return n;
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
                     const std::string& headerValue) {
  HttpResponse response;
  UniqueCurl curl(curl_easy_init());
  if (!curl) return response;
  UniqueCurlList headers(curl_slist_append(nullptr, (headerName + ": " + headerValue).c_str()));
  if (!headers) return response;

  Transfer transfer{curl.get(), &response.body};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // The library has no signal handlers of its own and must not get curl's.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
  // The waits of WinHTTP's defaults, so that both builds give up on a silent service alike: 60 s
  // to connect, 30 s without a byte while the answer is awaited or read.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (CURLSH* share = polaczenia.stan().share.get()) curl_easy_setopt(c, CURLOPT_SHARE, share);

  const CURLcode rc = curl_easy_perform(c);
  if (transfer.outOfMemory) throw std::bad_alloc();
  if (rc != CURLE_OK) return {};
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace paczki::platform
