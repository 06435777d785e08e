#pragma once
// What a Windows test program does with an export's result, as the host would: reads the ANSI
// text, frees it with the COM task allocator, and gives it back in UTF-8 for comparison.
#include <objbase.h>
#include <windows.h>

#include <string>

namespace paczki_test {

inline std::string HostResult(char* result) {
  const std::string ansi = result ? result : "";
  CoTaskMemFree(result);
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), w.data(), n);
  const int m = WideCharToMultiByte(CP_UTF8, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), n, utf8.data(), m, nullptr, nullptr);
  return utf8;
}

}  // namespace paczki_test
