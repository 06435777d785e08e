// A bare WinHTTP loop: pages 1..N of /v1/points read and dropped, one session and connection, a
// reused buffer. The transfer-alone baseline of the DLL's refresh under Wine
// (bench_points_refresh --wine).
//   bench_winhttp_fetch.exe http://127.0.0.1:PORT PAGES PER_PAGE
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
std::wstring Wide(const char* s) {
  std::wstring w;
  while (*s) w += static_cast<wchar_t>(static_cast<unsigned char>(*s++));  // ASCII arguments
  return w;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::wstring url = Wide(argv[1]);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return 3;
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const int pages = std::atoi(argv[2]);
  HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connection = session ? WinHttpConnect(session, host.c_str(), parts.nPort, 0) : nullptr;
  if (!connection) return 4;
  std::vector<char> buffer(1 << 20);
  unsigned long long total = 0;
  for (int p = 1; p <= pages; ++p) {
    const std::wstring path = L"/v1/points?page=" + std::to_wstring(p) + L"&per_page=" + Wide(argv[3]);
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (!request ||
        !WinHttpSendRequest(request, L"Content-Type: application/json", static_cast<DWORD>(-1), nullptr, 0, 0,
                            0) ||
        !WinHttpReceiveResponse(request, nullptr))
      return 5;
    DWORD got = 0;
    while (WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got) && got > 0)
      total += got;
    WinHttpCloseHandle(request);
  }
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  std::printf("%llu\n", total);
  return 0;
}
