// The exchange over WinHTTP in its asynchronous mode, driven by WinHTTP's own worker through the
// status callback: the send's completion asks for the response; the headers are read and the
// body's first WinHttpQueryDataAvailable made; each DATA_AVAILABLE reads no more than is there;
// each READ_COMPLETE queues its piece for the caller and asks again. The caller's thread only
// waits for an event, no longer than its bounds allow (platform/http.cpp), and makes no WinHTTP
// call that can block. Called on the caller's thread with a byte already there, Wine's
// WinHttpReadData runs there until its buffer is full, the body ends or no byte comes for its
// time-out (each byte starting that anew), and at the end of a chunk its reads parse the next
// chunk-size line there too; on the worker they hold only the worker.
//
// Everything WinHTTP may still write to or call with (the piece a read fills, the event, the
// callback's context) is the exchange's State, which the exchange and WinHTTP own together: the
// exchange until it goes, WinHTTP until it reports the request's handle closing
// (WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING), whatever ended the request. Closing the handle cancels
// nothing under Wine: a query or read under way completes first (when the server sends again, or
// WinHTTP's own time-out passes), and only then comes the closing.
//
// The handles are closed once, by whichever side ends the last call into WinHTTP: a callback never
// calls with a handle value that was closed meanwhile (and may name another request by then).
// The callback is this module's code, so while WinHTTP may call it the State holds a reference to
// the module: a host that frees the library meanwhile does not unmap it. A closing callback cannot
// free the module it runs in; it leaves that reference to the next exchange, which lets it go.
//
// The body is decoded above the seam (gzip, deflate: zlib, linked statically; Wine's WinHTTP has
// no WINHTTP_OPTION_DECOMPRESSION). No redirect is followed here (WINHTTP_OPTION_REDIRECT_POLICY
// never): the library follows them by its own rule, as natively.
//
// Proxy: WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, the machine's WinHTTP setting (direct unless an
// administrator configured one), so a site that must go through a proxy reaches the service, and a
// machine without one connects directly, loopback addresses included.
#include <windows.h>
// winhttp.h needs the types of windows.h.
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <new>
#include <string>

#include "platform/http_exchange.h"
#include "platform/http_transfer.h"
#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {
namespace {

// The numbers of the portable table are WinHTTP's own.
static_assert(WinHttpError(ERROR_WINHTTP_INVALID_URL) == HttpError::Address);
static_assert(WinHttpError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME) == HttpError::Address);
static_assert(WinHttpError(ERROR_WINHTTP_NAME_NOT_RESOLVED) == HttpError::Name);
static_assert(WinHttpError(ERROR_WINHTTP_CANNOT_CONNECT) == HttpError::Connection);
static_assert(WinHttpError(ERROR_WINHTTP_SECURE_FAILURE) == HttpError::Tls);
static_assert(WinHttpError(ERROR_WINHTTP_SECURE_CHANNEL_ERROR) == HttpError::Tls);
static_assert(WinHttpError(ERROR_WINHTTP_SECURE_INVALID_CA) == HttpError::Tls);
static_assert(WinHttpError(ERROR_WINHTTP_SECURE_CERT_CN_INVALID) == HttpError::Tls);
static_assert(WinHttpError(ERROR_WINHTTP_SECURE_CERT_DATE_INVALID) == HttpError::Tls);
static_assert(WinHttpError(ERROR_WINHTTP_TIMEOUT) == HttpError::Deadline);
static_assert(WinHttpError(ERROR_WINHTTP_CONNECTION_ERROR) == HttpError::Broken);
static_assert(WinHttpError(ERROR_WINHTTP_INVALID_SERVER_RESPONSE) == HttpError::Broken);
static_assert(WinHttpError(ERROR_WINHTTP_OPERATION_CANCELLED) == HttpError::Broken);

using UniqueInternet = win32::UniqueAny<HINTERNET, &WinHttpCloseHandle>;

// An SRW lock held for a scope.
class Locked {
 public:
  explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Locked() { ReleaseSRWLockExclusive(&lock_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SRWLOCK& lock_;
};

// The most one read asks for.
constexpr DWORD kLargestRead = 1u << 20;

// The references to this module that closing callbacks could not let go of.
std::atomic<long> gModuleReferencesLeft{0};

HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

void LetGoOfLeftReferences() {
  for (long n = gModuleReferencesLeft.exchange(0); n > 0; --n) win32::UniqueHmodule left(ThisModule());
}

void CALLBACK OnStatus(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);

// A header of the answer as text (UTF-8), "" when there is none.
std::string TextHeader(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > 65536) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return {};
  value.resize(size / sizeof(wchar_t));
  return win32::Narrow(value);
}

}  // namespace

// Nothing kept: each exchange opens a session of its own (Wine's WinHTTP keeps its connections
// in one pool of the process, whatever session asked).
struct HttpConnections::State {};

HttpConnections::HttpConnections() : state_(std::make_unique<State>()) {}
HttpConnections::~HttpConnections() = default;

struct HttpExchange::State {
  struct Piece {
    std::unique_ptr<char[]> bytes;
    DWORD size = 0;
  };

  std::atomic<long> owners{1};  // the exchange, and WinHTTP from its callback to HANDLE_CLOSING
  win32::UniqueHmodule module;  // this module, while WinHTTP may call into it
  // What the caller waits for has changed. A condition variable, not an event: Wine wakes it without
  // its server, which an event's every set and wait cost (a page comes in a hundred pieces or more).
  CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
  std::size_t maxBody = 0;
  // Failures of the exchange's own first steps, before WinHTTP has anything under way.
  HttpError setupError = HttpError::None;
  std::string setupWords;

  SRWLOCK lock = SRWLOCK_INIT;
  // Under `lock`:
  bool ending = false;  // the exchange is over: no new call into WinHTTP
  bool closed = false;  // the handles are closed (or being closed)
  int calling = 0;      // calls into WinHTTP under way
  bool headReady = false;
  HttpHead head;
  Piece reading;  // what WinHTTP reads into
  std::deque<Piece> pieces;
  std::uint64_t received = 0;
  bool ended = false;
  DWORD error = 0;
  bool outOfMemory = false;

  // The caller's alone.
  bool headGiven = false;
  Piece given;

  // Closed by CloseHandles, once.
  UniqueInternet session;
  UniqueInternet connection;
  UniqueInternet request;

  void Begin(const std::string& url, const std::vector<std::string>& headers,
             std::chrono::milliseconds deadline);

  // Makes `call` (WinHTTP calls on the request; it gives 0 or the error of the one that failed)
  // unless the exchange is over; then closes the handles when the exchange ended meanwhile and no
  // other call is under way. Once the handles close the State may go at any moment: the caller
  // touches nothing of it after this.
  template <typename Call>
  void Make(Call&& call) {
    {
      Locked locked(lock);
      if (ending) return;
      ++calling;
    }
    DWORD failed = 0;
    bool noMemory = false;
    try {
      failed = call();
    } catch (const std::bad_alloc&) {
      noMemory = true;
    }
    bool closeNow;
    {
      Locked locked(lock);
      --calling;
      if (failed != 0 && error == 0) error = failed;
      outOfMemory = outOfMemory || noMemory;
      closeNow = ending && calling == 0 && !closed;
      closed = closed || closeNow;
    }
    WakeConditionVariable(&changed);
    if (closeNow) CloseHandles();
  }

  // The request's handle first: its closing may free the State, which nothing touches after it.
  void CloseHandles() {
    UniqueInternet closingRequest = std::move(request);
    UniqueInternet closingConnection = std::move(connection);
    UniqueInternet closingSession = std::move(session);
    closingRequest.reset();
    closingConnection.reset();
    closingSession.reset();
  }

  // The exchange's end: the handles close now, or when the call under way ends.
  void End() {
    bool closeNow;
    {
      Locked locked(lock);
      ending = true;
      closeNow = calling == 0 && !closed;
      closed = closed || closeNow;
    }
    if (closeNow) CloseHandles();
    Release(false);
  }

  void Release(bool byWinHttp) {
    if (owners.fetch_sub(1) != 1) return;
    if (byWinHttp) {
      static_cast<void>(module.release());
      ++gModuleReferencesLeft;
    }
    delete this;
  }

  void Failed(DWORD code) {
    {
      Locked locked(lock);
      if (error == 0) error = code;
    }
    WakeConditionVariable(&changed);
  }

  // HEADERS_AVAILABLE: the head, then the body's first query unless its body is not wanted.
  DWORD TookHead(HINTERNET h) {
    HttpHead got;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    got.status = static_cast<int>(status);
    // A chunked body's length is its chunks', whatever a Content-Length says.
    if (TextHeader(h, WINHTTP_QUERY_TRANSFER_ENCODING).empty())
      got.length = ContentLength(TextHeader(h, WINHTTP_QUERY_CONTENT_LENGTH));
    got.encoding = TextHeader(h, WINHTTP_QUERY_CONTENT_ENCODING);
    got.location = TextHeader(h, WINHTTP_QUERY_LOCATION);
    const bool wanted = !IsFollowedRedirect(got.status) && !(got.length && *got.length > maxBody);
    {
      Locked locked(lock);
      head = std::move(got);
      headReady = true;
    }
    WakeConditionVariable(&changed);
    if (!wanted) return 0;
    return WinHttpQueryDataAvailable(h, nullptr) ? 0 : GetLastError();
  }

  // DATA_AVAILABLE: a read of what is there (within the bound), or the body's end.
  DWORD Available(HINTERNET h, DWORD available) {
    DWORD size = 0;
    char* into = nullptr;
    {
      Locked locked(lock);
      const std::uint64_t room = maxBody + 1 - std::min<std::uint64_t>(received, maxBody + 1);
      size = static_cast<DWORD>(std::min<std::uint64_t>({available, kLargestRead, room}));
      if (size == 0) {
        // Nothing there: the body's end. Past the bound it is as good as one: the caller stops at
        // the piece that passed it.
        ended = true;
      } else {
        try {
          reading.bytes.reset(new char[size]);
          reading.size = size;
          into = reading.bytes.get();
        } catch (const std::bad_alloc&) {
          outOfMemory = true;
        }
      }
    }
    if (!into) {
      WakeConditionVariable(&changed);
      return 0;
    }
    return WinHttpReadData(h, into, size, nullptr) ? 0 : GetLastError();
  }

  // READ_COMPLETE: the piece to the caller, then the next query; none after the body's end.
  DWORD Read(HINTERNET h, DWORD length) {
    {
      Locked locked(lock);
      if (length == 0) {
        ended = true;
      } else {
        reading.size = length;
        try {
          pieces.push_back(std::move(reading));
          received += length;
        } catch (const std::bad_alloc&) {
          outOfMemory = true;
          length = 0;
        }
      }
    }
    WakeConditionVariable(&changed);
    if (length == 0) return 0;
    return WinHttpQueryDataAvailable(h, nullptr) ? 0 : GetLastError();
  }
};

namespace {

void CALLBACK OnStatus(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  auto* s = reinterpret_cast<HttpExchange::State*>(context);
  if (!s) return;
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      s->Make([request] { return WinHttpReceiveResponse(request, nullptr) ? DWORD{0} : GetLastError(); });
      return;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      s->Make([s, request] { return s->TookHead(request); });
      return;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
      const DWORD available = info && length >= sizeof(DWORD) ? *static_cast<const DWORD*>(info) : 0;
      s->Make([s, request, available] { return s->Available(request, available); });
      return;
    }
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      s->Make([s, request, length] { return s->Read(request, length); });
      return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      s->Failed(static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError);
      return;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      s->Release(true);
      return;
    default:
      return;
  }
}

}  // namespace

HttpExchange::HttpExchange(HttpConnections& connections, const std::string& url,
                           const std::vector<std::string>& headers, std::chrono::milliseconds deadline,
                           std::size_t maxBody) {
  static_cast<void>(connections);
  LetGoOfLeftReferences();
  auto owned = std::make_unique<State>();
  State& s = *owned;
  s.maxBody = maxBody;
  state_ = owned.release();
  try {
    s.Begin(url, headers, deadline);
  } catch (...) {
    state_->End();
    throw;
  }
}

// The exchange's first steps; a failure of one is the exchange's failure, given by its Wait.
void HttpExchange::State::Begin(const std::string& url, const std::vector<std::string>& headers,
                                std::chrono::milliseconds deadline) {
  State& s = *this;
  const auto failed = [&s](DWORD code) {
    s.setupError = WinHttpError(code) == HttpError::None ? HttpError::Other : WinHttpError(code);
    s.setupWords = "WinHTTP " + std::to_string(code);
  };
  const std::wstring wideUrl = win32::Widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts))
    return failed(GetLastError());
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    s.setupError = HttpError::Address;
    s.setupWords = "WinHTTP: schemat " + std::to_string(parts.nScheme);
    return;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  s.session.reset(WinHttpOpen(L"Qarno.Trevik.Paczki.Core", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                              WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (!s.session) return failed(GetLastError());
  // WinHTTP's own time-outs (each step and each socket read) no longer than what is left of the
  // request, so that a step still under way when the request ends ends in WinHTTP too.
  const int ms = static_cast<int>(std::clamp<long long>(deadline.count(), 1, 0x7fffffff));
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  if (!WinHttpSetTimeouts(s.session.get(), ms, ms, ms, ms) ||
      !WinHttpSetOption(s.session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never))
    return failed(GetLastError());
  s.connection.reset(WinHttpConnect(s.session.get(), host.c_str(), parts.nPort, 0));
  if (!s.connection) return failed(GetLastError());
  s.request.reset(WinHttpOpenRequest(s.connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!s.request) return failed(GetLastError());
  // The module is held before WinHTTP can call into it, and WinHTTP owns the State from then on.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&OnStatus),
                          s.module.put()))
    return failed(GetLastError());
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&s);
  if (!WinHttpSetOption(s.request.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context) ||
      WinHttpSetStatusCallback(s.request.get(), &OnStatus,
                               WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK)
    return failed(GetLastError());
  ++s.owners;

  std::wstring lines;
  for (const std::string& h : headers) lines += (lines.empty() ? L"" : L"\r\n") + win32::Widen(h);
  s.Make([&s, &lines, context] {
    return WinHttpSendRequest(s.request.get(), lines.c_str(), static_cast<DWORD>(lines.size()),
                              WINHTTP_NO_REQUEST_DATA, 0, 0, context)
               ? DWORD{0}
               : GetLastError();
  });
}

HttpExchange::~HttpExchange() {
  state_->End();
}

HttpExchange::Event HttpExchange::Wait(std::chrono::milliseconds wait) {
  State& s = *state_;
  s.given = {};  // the piece handed on before goes
  if (s.setupError != HttpError::None) return Failed(s.setupError, s.setupWords);
  DWORD code = 0;
  {
    Locked locked(s.lock);
    for (bool waited = false;; waited = true) {
      if (s.outOfMemory) throw std::bad_alloc();
      if (s.headReady && !s.headGiven) {
        s.headGiven = true;
        head_ = s.head;
        return Event::Head;
      }
      if (!s.pieces.empty() && s.headGiven) {
        s.given = std::move(s.pieces.front());
        s.pieces.pop_front();
        piece_ = std::string_view(s.given.bytes.get(), s.given.size);
        return Event::Piece;
      }
      code = s.error;
      if (code != 0) break;
      if (s.ended) return Event::End;
      if (waited) return Event::None;
      SleepConditionVariableSRW(&s.changed, &s.lock,
                                static_cast<DWORD>(std::clamp<long long>(wait.count(), 0, 0x7ffffffe)), 0);
    }
  }
  const HttpError e = WinHttpError(code);
  return Failed(e == HttpError::None ? HttpError::Other : e, "WinHTTP " + std::to_string(code));
}

}  // namespace paczki::platform
