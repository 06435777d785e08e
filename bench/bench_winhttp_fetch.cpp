// A bare WinHTTP loop: pages 1..N of /v1/points read and dropped, one session and connection, a
// reused buffer; with --gzip it asks for gzip as the DLL does and inflates what comes (zlib, as
// the DLL). The fetch floor of the DLL's refresh under Wine (bench_points_refresh --wine).
//   bench_winhttp_fetch.exe http://127.0.0.1:PORT PAGES PER_PAGE [--gzip]
// Prints the body bytes as sent and as decoded.
#include <windows.h>
#include <winhttp.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  if (argc != 4 && argc != 5) return 2;
  const bool gzip = argc == 5 && std::strcmp(argv[4], "--gzip") == 0;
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
  const std::wstring headers =
      gzip ? L"Content-Type: application/json\r\nAccept-Encoding: gzip" : L"Content-Type: application/json";
  std::vector<char> buffer(1 << 20);
  std::vector<char> out(1 << 20);
  unsigned long long sent = 0, decoded = 0;
  for (int p = 1; p <= pages; ++p) {
    const std::wstring path = L"/v1/points?page=" + std::to_wstring(p) + L"&per_page=" + Wide(argv[3]);
    HINTERNET request = WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
    if (!request ||
        !WinHttpSendRequest(request, headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0, 0, 0) ||
        !WinHttpReceiveResponse(request, nullptr))
      return 5;
    z_stream z{};
    if (gzip && inflateInit2(&z, 15 + 16) != Z_OK) return 6;
    DWORD got = 0;
    while (WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got) && got > 0) {
      sent += got;
      if (!gzip) {
        decoded += got;
        continue;
      }
      z.next_in = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_in = got;
      while (z.avail_in > 0) {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) return 7;
        decoded += out.size() - z.avail_out;
        if (rc == Z_STREAM_END) break;
      }
    }
    if (gzip) inflateEnd(&z);
    WinHttpCloseHandle(request);
  }
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  std::printf("%llu %llu\n", sent, decoded);
  return 0;
}
