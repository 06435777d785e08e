// HttpGet over WinHTTP: a session, a connection and a request of their own for each call, every
// handle owned from the line that opens it. The body is read
// straight into its buffer, reserved from the announced length, so a page of a megabyte is copied once.
//
// Proxy: WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, the machine's WinHTTP setting (direct unless an
// administrator configured one), so a site that must go through a proxy reaches the service, and a
// machine without one connects directly, loopback addresses included.
#include "platform/http.h"

#include <windows.h>
// winhttp.h needs the types of windows.h.
#include <winhttp.h>

#include <memory>
#include <new>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/wide.h"

namespace paczki::platform {
namespace {

using UniqueInternet = win32::UniqueAny<HINTERNET, &WinHttpCloseHandle>;

// A header value as a number; false when the response has none.
bool NumberHeader(HINTERNET request, DWORD query, DWORD& value) {
  DWORD size = sizeof value;
  return WinHttpQueryHeaders(request, query | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &value,
                             &size, WINHTTP_NO_HEADER_INDEX) != FALSE;
}

// Reads the whole body into `body`; false when the connection failed or ended before the announced
// length.
bool ReadBody(HINTERNET request, std::string& body) {
  DWORD announced = 0;
  const bool known = NumberHeader(request, WINHTTP_QUERY_CONTENT_LENGTH, announced);
  if (known) body.reserve(announced);
  constexpr std::size_t kChunk = 256 * 1024;
  std::size_t size = 0;
  // With a known length the reading stops there, without a last read that would grow the buffer.
  while (!known || size < announced) {
    const std::size_t want = known ? announced - size : kChunk;
    body.resize(size + want);
    DWORD got = 0;
    if (!WinHttpReadData(request, body.data() + size, static_cast<DWORD>(want), &got)) {
      body.clear();
      return false;
    }
    size += got;
    body.resize(size);
    if (got == 0) break;
  }
  if (known && size != announced) {
    body.clear();
    return false;
  }
  return true;
}

UniqueInternet OpenSession() {
  return UniqueInternet(WinHttpOpen(L"Qarno.Trevik.Paczki.Core", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
}

}  // namespace

// Nothing kept: each request opens a session of its own.
struct HttpPolaczenia::Stan {};

HttpPolaczenia::HttpPolaczenia() : stan_(std::make_unique<Stan>()) {}
HttpPolaczenia::~HttpPolaczenia() = default;

HttpResponse HttpGet(HttpPolaczenia& polaczenia, const std::string& url, const std::string& headerName,
                     const std::string& headerValue) {
  const std::wstring wideUrl = win32::Widen(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wideUrl.c_str(), static_cast<DWORD>(wideUrl.size()), 0, &parts)) return {};
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return {};
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.empty()) target = L"/";

  static_cast<void>(polaczenia);
  const UniqueInternet session = OpenSession();
  if (!session) return {};
  UniqueInternet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return {};
  UniqueInternet request(WinHttpOpenRequest(
      connection.get(), L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
      parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return {};

  const std::wstring header = win32::Widen(headerName + ": " + headerValue);
  if (!WinHttpSendRequest(request.get(), header.c_str(), static_cast<DWORD>(header.size()),
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    return {};

  HttpResponse response;
  DWORD status = 0;
  if (!NumberHeader(request.get(), WINHTTP_QUERY_STATUS_CODE, status)) return {};
  if (!ReadBody(request.get(), response.body)) return {};
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace paczki::platform
