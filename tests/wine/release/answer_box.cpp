// paczki-answer-box CAPTION yes|no SECONDS: waits for a message box of another process with this
// caption, prints its text (UTF-8) and presses the button, as a user at the screen would. The
// release check answers the DLL's question with it when it calls the installed package.
// Exit status 1 when no such box appeared in time.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& w) {
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The box's text is the static control 0xFFFF; it is set only once the dialog has initialised.
std::wstring BoxText(HWND box) {
  wchar_t buf[4096] = {};
  GetDlgItemTextW(box, 0xFFFF, buf, 4096);
  return buf;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 || (std::wcscmp(argv[2], L"yes") != 0 && std::wcscmp(argv[2], L"no") != 0)) {
    std::fprintf(stderr, "usage: paczki-answer-box CAPTION yes|no SECONDS\n");
    return 2;
  }
  const WPARAM button = std::wcscmp(argv[2], L"yes") == 0 ? IDYES : IDNO;
  const long steps = std::wcstol(argv[3], nullptr, 10) * 20;
  for (long i = 0; i < steps; ++i, Sleep(50)) {
    HWND box = FindWindowW(L"#32770", argv[1]);
    if (!box) continue;
    const std::wstring text = BoxText(box);
    if (text.empty()) continue;
    const std::string line = Utf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    PostMessageW(box, WM_COMMAND, button, 0);
    return 0;
  }
  std::fprintf(stderr, "paczki-answer-box: no box appeared\n");
  return 1;
}
