// paczki-file-version FILE: the version resource of a Windows file as the file's properties show
// it, read through the version API (GetFileVersionInfoW, VerQueryValueW). One "key=value" line per
// field, in UTF-8, so that a script can compare them:
//   FixedFileVersion=1.2.3.0, FixedProductVersion=…, Translation=0415 04e2, then the strings of
//   that translation (FileVersion, ProductVersion, ProductName, FileDescription, InternalName,
//   OriginalFilename) that are present.
// Exit status 1 when the file has no version resource.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* w, int units) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w, units, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w, units, out.data(), n, nullptr, nullptr);
  return out;
}

// msvcrt's wide printing stops at the first letter outside ASCII: the bytes go out as they are.
void Line(const std::string& key, const std::string& value) {
  const std::string line = key + "=" + value + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

std::string Version(DWORD ms, DWORD ls) {
  return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) +
         "." + std::to_string(LOWORD(ls));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: paczki-file-version FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
  if (size == 0) {
    std::fprintf(stderr, "no version resource (error %lu)\n", GetLastError());
    return 1;
  }
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(argv[1], 0, size, info.data())) {
    std::fprintf(stderr, "GetFileVersionInfoW failed (error %lu)\n", GetLastError());
    return 1;
  }
  void* p = nullptr;
  UINT len = 0;
  if (VerQueryValueW(info.data(), L"\\", &p, &len) && len >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* f = static_cast<const VS_FIXEDFILEINFO*>(p);
    Line("FixedFileVersion", Version(f->dwFileVersionMS, f->dwFileVersionLS));
    Line("FixedProductVersion", Version(f->dwProductVersionMS, f->dwProductVersionLS));
  }
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &p, &len) || len < 4) {
    std::fprintf(stderr, "no translation\n");
    return 1;
  }
  const auto* t = static_cast<const WORD*>(p);
  wchar_t block[16];
  swprintf(block, 16, L"%04x%04x", t[0], t[1]);
  char shown[16];
  std::snprintf(shown, sizeof shown, "%04x %04x", t[0], t[1]);
  Line("Translation", shown);
  for (const wchar_t* key : {L"FileVersion", L"ProductVersion", L"ProductName", L"FileDescription",
                             L"InternalName", L"OriginalFilename"}) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + key;
    if (VerQueryValueW(info.data(), path.c_str(), &p, &len) && len > 0) {
      const auto* v = static_cast<const wchar_t*>(p);
      // The length counts the terminating NUL.
      Line(Utf8(key, -1).c_str(), Utf8(v, static_cast<int>(len) - (v[len - 1] == 0 ? 1 : 0)));
    }
  }
  return 0;
}
