// HttpGet over WinHTTP in its asynchronous mode: a session, a connection and a request of their
// own for each call, every handle owned from the line that opens it. The calling thread begins
// each step (send, headers, each piece of the body) and waits for WinHTTP's callback no longer
// than the request's bounds allow (platform/http_transfer.h): WinHTTP's own time-outs apply to
// each socket read afresh, so a server that sends a byte now and then would hold a synchronous
// request for ever. A request past its bounds is closed, which cancels what WinHTTP still does.
//
// The body is read piece by piece, decoded (gzip, deflate: zlib, linked statically) into its
// buffer within the size bound. No redirect is followed.
//
// Proxy: WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, the machine's WinHTTP setting (direct unless an
// administrator configured one), so a site that must go through a proxy reaches the service, and a
// machine without one connects directly, loopback addresses included.
#include <windows.h>
// winhttp.h needs the types of windows.h.
#include <winhttp.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/http_transfer.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {
namespace {

// The numbers of the portable table are WinHTTP's own.
static_assert(BladWinHttp(ERROR_WINHTTP_INVALID_URL) == HttpBlad::Adres);
static_assert(BladWinHttp(ERROR_WINHTTP_UNRECOGNIZED_SCHEME) == HttpBlad::Adres);
static_assert(BladWinHttp(ERROR_WINHTTP_NAME_NOT_RESOLVED) == HttpBlad::Nazwa);
static_assert(BladWinHttp(ERROR_WINHTTP_CANNOT_CONNECT) == HttpBlad::Polaczenie);
static_assert(BladWinHttp(ERROR_WINHTTP_SECURE_FAILURE) == HttpBlad::Tls);
static_assert(BladWinHttp(ERROR_WINHTTP_SECURE_CHANNEL_ERROR) == HttpBlad::Tls);
static_assert(BladWinHttp(ERROR_WINHTTP_SECURE_INVALID_CA) == HttpBlad::Tls);
static_assert(BladWinHttp(ERROR_WINHTTP_SECURE_CERT_CN_INVALID) == HttpBlad::Tls);
static_assert(BladWinHttp(ERROR_WINHTTP_SECURE_CERT_DATE_INVALID) == HttpBlad::Tls);
static_assert(BladWinHttp(ERROR_WINHTTP_TIMEOUT) == HttpBlad::Termin);
static_assert(BladWinHttp(ERROR_WINHTTP_CONNECTION_ERROR) == HttpBlad::Przerwane);
static_assert(BladWinHttp(ERROR_WINHTTP_INVALID_SERVER_RESPONSE) == HttpBlad::Przerwane);
static_assert(BladWinHttp(ERROR_WINHTTP_OPERATION_CANCELLED) == HttpBlad::Przerwane);

using UniqueInternet = win32::UniqueAny<HINTERNET, &WinHttpCloseHandle>;

// What WinHTTP's callback hands to the waiting thread: how the operation last begun completed.
struct Zdarzenia {
  win32::UniqueHandle gotowe;     // auto-reset: an operation completed
  win32::UniqueHandle zamkniete;  // manual-reset: WinHTTP will call no more (HANDLE_CLOSING)
  DWORD stan = 0;                 // WINHTTP_CALLBACK_STATUS_* of the completion
  DWORD blad = 0;                 // REQUEST_ERROR's error code
  DWORD ile = 0;                  // READ_COMPLETE's length
};

void CALLBACK Powiadom(HINTERNET, DWORD_PTR kontekst, DWORD stan, LPVOID info, DWORD dlugosc) {
  auto* z = reinterpret_cast<Zdarzenia*>(kontekst);
  if (!z) return;
  switch (stan) {
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      SetEvent(z->zamkniete.get());
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      z->blad = static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      z->ile = dlugosc;
      break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      break;
    default:
      return;
  }
  z->stan = stan;
  SetEvent(z->gotowe.get());
}

// The request handle with the context its callback is given. A request closed with nothing
// pending gets its HANDLE_CLOSING at once, and the context goes after it. One closed while an
// operation is still pending (a bound passed) loses its callback first, so that WinHTTP calls
// into this library no more (Wine's WinHTTP goes on with a cancelled socket read until the next
// byte comes, which may be never); its context is left to a call already under way rather than
// freed under it.
class Zadanie {
 public:
  explicit Zadanie(HINTERNET polaczenie, const std::wstring& cel, bool https)
      : z_(std::make_unique<Zdarzenia>()) {
    z_->gotowe.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    z_->zamkniete.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!z_->gotowe || !z_->zamkniete) throw std::bad_alloc();
    request_.reset(WinHttpOpenRequest(polaczenie, L"GET", cel.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, https ? WINHTTP_FLAG_SECURE : 0));
    if (!request_) return;
    DWORD_PTR kontekst = reinterpret_cast<DWORD_PTR>(z_.get());
    if (!WinHttpSetOption(request_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &kontekst, sizeof kontekst) ||
        WinHttpSetStatusCallback(request_.get(), &Powiadom,
                                 WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                 0) == WINHTTP_INVALID_STATUS_CALLBACK)
      request_.reset();
  }
  ~Zadanie() {
    if (!request_) return;
    if (wToku_) {
      WinHttpSetStatusCallback(request_.get(), nullptr, 0, 0);
      request_.reset();
      static_cast<void>(z_.release());
      return;
    }
    request_.reset();
    if (WaitForSingleObject(z_->zamkniete.get(), 2000) != WAIT_OBJECT_0) static_cast<void>(z_.release());
  }
  Zadanie(const Zadanie&) = delete;
  Zadanie& operator=(const Zadanie&) = delete;

  HINTERNET get() const { return request_.get(); }
  DWORD_PTR kontekst() const { return reinterpret_cast<DWORD_PTR>(z_.get()); }
  Zdarzenia& z() { return *z_; }
  // An operation was begun (its callback will come) or has completed.
  void WToku(bool w) { wToku_ = w; }

 private:
  std::unique_ptr<Zdarzenia> z_;
  UniqueInternet request_;
  bool wToku_ = false;
};

struct Niepowodzenie {
  HttpBlad blad;
  std::string slowa;
};

Niepowodzenie BladSystemu(DWORD kod) {
  const HttpBlad b = BladWinHttp(kod);
  return {b == HttpBlad::Brak ? HttpBlad::Inny : b, "WinHTTP " + std::to_string(kod)};
}

// The request's bounds at this moment.
std::optional<Niepowodzenie> Granice(StrazTransferu& straz, std::uint64_t odebrano) {
  if (const HttpBlad b = straz.Sprawdz(StrazTransferu::Zegar::now()); b != HttpBlad::Brak)
    return Niepowodzenie{b, "WinHTTP: przerwane po " + std::to_string(odebrano) + " bajtach treści"};
  return std::nullopt;
}

// Waits for the completion of the operation just begun, while the request keeps within its
// bounds. Nothing when it completed as `oczekiwany`; the caller checks the bounds again once it
// has counted what the operation brought.
std::optional<Niepowodzenie> Czekaj(Zadanie& zadanie, DWORD oczekiwany, StrazTransferu& straz,
                                    std::uint64_t odebrano) {
  for (;;) {
    const DWORD ms = static_cast<DWORD>(straz.DoKontroli(StrazTransferu::Zegar::now()).count());
    const DWORD w = WaitForSingleObject(zadanie.z().gotowe.get(), ms);
    if (w == WAIT_OBJECT_0) {
      zadanie.WToku(false);
      break;
    }
    if (w != WAIT_TIMEOUT) return BladSystemu(GetLastError());
    if (auto n = Granice(straz, odebrano)) return n;
  }
  const Zdarzenia& z = zadanie.z();
  if (z.stan == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return BladSystemu(z.blad);
  if (z.stan != oczekiwany) return Niepowodzenie{HttpBlad::Inny, "WinHTTP: stan " + std::to_string(z.stan)};
  return std::nullopt;
}

std::optional<DWORD> NumberHeader(HINTERNET request, DWORD query) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (!WinHttpQueryHeaders(request, query | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &value,
                           &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  return value;
}

std::string TextHeader(HINTERNET request, DWORD query) {
  wchar_t value[128];
  DWORD size = sizeof value;
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER ? "?" : "";
  std::string out;
  for (DWORD i = 0; i < size / sizeof(wchar_t); ++i)
    out += static_cast<char>(value[i] < 128 ? value[i] : '?');
  return out;
}

}  // namespace

// Nothing kept: each request opens a session of its own.
struct HttpPolaczenia::Stan {};

HttpPolaczenia::HttpPolaczenia() : stan_(std::make_unique<Stan>()) {}
HttpPolaczenia::~HttpPolaczenia() = default;

HttpResponse HttpGet(HttpPolaczenia& polaczenia, const std::string& url, const std::string& headerName,
                     const std::string& headerValue, const HttpGranice& granice) {
  static_cast<void>(polaczenia);
  const auto failed = [](Niepowodzenie n) {
    HttpResponse r;
    r.blad = n.blad;
    r.bladKlienta = std::move(n.slowa);
    return r;
  };
  StrazTransferu straz(granice, StrazTransferu::Zegar::now());
  const std::wstring wideUrl = win32::Widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts))
    return failed(BladSystemu(GetLastError()));
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
    return failed({HttpBlad::Adres, "WinHTTP: schemat " + std::to_string(parts.nScheme)});
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  const UniqueInternet session(WinHttpOpen(L"Qarno.Trevik.Paczki.Core", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                           WINHTTP_FLAG_ASYNC));
  if (!session) return failed(BladSystemu(GetLastError()));
  // WinHTTP's own time-outs (each step and each socket read) no longer than the whole request, so
  // that a cancelled step ends in WinHTTP too.
  const int ms = static_cast<int>(std::clamp<long long>(granice.termin.count(), 1, 0x7fffffff));
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetTimeouts(session.get(), ms, ms, ms, ms) ||
      !WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never))
    return failed(BladSystemu(GetLastError()));
  const UniqueInternet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return failed(BladSystemu(GetLastError()));
  Zadanie request(connection.get(), target, parts.nScheme == INTERNET_SCHEME_HTTPS);
  if (!request.get()) return failed(BladSystemu(GetLastError()));

  const std::wstring headers =
      win32::Widen(headerName + ": " + headerValue + "\r\nAccept-Encoding: " + kHttpKodowania);
  std::uint64_t odebrano = 0;  // body bytes as they arrived
  // Each step: begun, then waited for; a step WinHTTP refuses at once has no callback to come.
  const auto begun = [&](BOOL ok) {
    request.WToku(ok != FALSE);
    return ok != FALSE;
  };
  if (!begun(WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                WINHTTP_NO_REQUEST_DATA, 0, 0, request.kontekst())))
    return failed(BladSystemu(GetLastError()));
  if (auto n = Czekaj(request, WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE, straz, odebrano))
    return failed(*n);
  if (!begun(WinHttpReceiveResponse(request.get(), nullptr))) return failed(BladSystemu(GetLastError()));
  if (auto n = Czekaj(request, WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE, straz, odebrano)) return failed(*n);
  if (auto n = Granice(straz, odebrano)) return failed(*n);

  const auto status = NumberHeader(request.get(), WINHTTP_QUERY_STATUS_CODE);
  if (!status) return failed({HttpBlad::Przerwane, "WinHTTP: brak kodu odpowiedzi"});
  const auto announced = NumberHeader(request.get(), WINHTTP_QUERY_CONTENT_LENGTH);
  const std::string encoding = TextHeader(request.get(), WINHTTP_QUERY_CONTENT_ENCODING);
  if (announced && *announced > granice.tresc)
    return failed({HttpBlad::Rozmiar, "WinHTTP: zapowiedziano " + std::to_string(*announced) + " bajtów"});

  HttpResponse response;
  Rozpakowanie body(encoding, granice.tresc, response.body);
  if (announced && encoding.empty()) response.body.reserve(*announced);
  // A read completes when its buffer is full or the body ends, so one read is no longer than a
  // link at the least rate brings in half a window: the watch then sees each window's bytes.
  // Under Wine, reads of this size cost about what reads of a megabyte do.
  const std::size_t czesc = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(granice.predkosc * static_cast<std::uint64_t>(granice.okno.count()) / 2000,
                                std::uint64_t{16} << 10, std::uint64_t{1} << 20));
  std::vector<char> piece(czesc);
  for (;;) {
    std::size_t want = piece.size();
    if (announced) {
      if (odebrano >= *announced) break;
      want = static_cast<std::size_t>(std::min<std::uint64_t>(*announced - odebrano, want));
    }
    if (!begun(WinHttpReadData(request.get(), piece.data(), static_cast<DWORD>(want), nullptr)))
      return failed(BladSystemu(GetLastError()));
    if (auto n = Czekaj(request, WINHTTP_CALLBACK_STATUS_READ_COMPLETE, straz, odebrano)) return failed(*n);
    const DWORD got = request.z().ile;
    if (got == 0) break;  // the body ended (before its announced length, when there was one)
    odebrano += got;
    straz.Przyjeto(got);
    if (auto n = Granice(straz, odebrano)) return failed(*n);
    if (odebrano > granice.tresc)
      return failed({HttpBlad::Rozmiar, "WinHTTP: ponad " + std::to_string(granice.tresc) + " bajtów"});
    if (const HttpBlad b = body.Dodaj(piece.data(), got); b != HttpBlad::Brak)
      return failed({b, "WinHTTP: Content-Encoding " + (encoding.empty() ? std::string("brak") : encoding)});
  }
  if (announced && odebrano != *announced)
    return failed({HttpBlad::Przerwane,
                   "WinHTTP: " + std::to_string(odebrano) + " z " + std::to_string(*announced) + " bajtów"});
  if (const HttpBlad b = body.Koniec(); b != HttpBlad::Brak)
    return failed({b, "WinHTTP: Content-Encoding " + encoding + " urwane"});
  response.status = static_cast<int>(*status);
  return response;
}

}  // namespace paczki::platform
