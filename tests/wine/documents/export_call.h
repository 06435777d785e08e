#pragma once
// What the Wine tests of the document exports share: the TDS stand-in's connection string, a call
// of a six-argument export as the host makes it, and the text conversions of their checks.
#include <objbase.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace paczki_test {

using Export6 = char*(__stdcall*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);

inline std::wstring Widen(const std::string& text, UINT cp = CP_UTF8) {
  const int n = MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(cp, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

inline std::string Narrow(const std::wstring& w, UINT cp = CP_UTF8) {
  const int n =
      WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}

inline std::string ReadFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stand-in's port and its test login come from tests/wine/db/with-tds-server.sh; "" when the
// test was not started through it.
inline std::string TdsConnectionString() {
  char port[16];
  const DWORD n = GetEnvironmentVariableA("PACZKI_TDS_PORT", port, sizeof port);
  if (n == 0 || n >= sizeof port) return "";
  return "Server=127.0.0.1," + std::string(port, n) +
         ";Database=Paczki;User Id=paczki;Password=Test-haslo-1;";
}

// The export called as the host calls it; the result, freed with the task allocator, in UTF-8.
// A null result comes back as "\x01null" so that a check against any text fails.
inline std::string CallExport(Export6 fn, const std::string& connection, const std::string& idFirmy,
                              const std::string& idUzytkownika, const std::string& idObiektu,
                              const std::string& prgKod, const std::string& kodUzycia) {
  char* r = fn(connection.c_str(), idFirmy.c_str(), idUzytkownika.c_str(), idObiektu.c_str(), prgKod.c_str(),
               kodUzycia.c_str());
  if (!r) return "\x01null";
  const std::string ansi = r;
  CoTaskMemFree(r);
  return Narrow(Widen(ansi, CP_ACP));
}

}  // namespace paczki_test
