// The PDF reader stand-in for the Wine tests. It records, one line each in the file named by
// PACZKI_PDFREADER_LOG ("<pid> <event> <detail>", UTF-8), what a test needs to see of a reader:
//   cmdline <the command line, verbatim>
//   window visible|hidden          its top-level window "Adobe Acrobat Reader DC" exists
//   printed <printer> <bytes>      the file after /t went raw to the printer after it
//   print-failed <printer> <code>
//   minimise                       WM_SYSCOMMAND with SC_MINIMIZE arrived
//   close                          a close request (WM_CLOSE) arrived; the program ends
//   timeout                        nobody asked it to close within PACZKI_PDFREADER_LIFETIME_MS
//                                  (default 20000 ms); it ends anyway
#include <windows.h>
// shellapi.h and winspool.h need the types of windows.h.
#include <shellapi.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace {

std::wstring Env(const wchar_t* name) {
  wchar_t buffer[4096];
  const DWORD n = GetEnvironmentVariableW(name, buffer, 4096);
  return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

void Log(const std::wstring& line) {
  const std::wstring path = Env(L"PACZKI_PDFREADER_LOG");
  if (path.empty()) return;
  const std::wstring text = std::to_wstring(GetCurrentProcessId()) + L" " + line + L"\n";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr,
                      nullptr);
  // Several readers may run at once: each line is one appending write.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
}

void PrintNow(const std::string& data, const std::wstring& printer);

std::string ReadAll(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string data;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(file);
  return data;
}

void Print(const std::wstring& file, const std::wstring& printer) {
  const std::string data = ReadAll(file);
  // Wine's spooler names its spool files by a job number of the process, so two readers printing
  // at once can send each other's file: the stand-ins print one at a time (bounded wait).
  HANDLE turn = CreateMutexW(nullptr, FALSE, L"PaczkiPdfReaderStandInSpooler");
  const bool held = turn && WaitForSingleObject(turn, 10000) != WAIT_TIMEOUT;
  PrintNow(data, printer);
  if (held) ReleaseMutex(turn);
  if (turn) CloseHandle(turn);
}

void PrintNow(const std::string& data, const std::wstring& printer) {
  HANDLE h = nullptr;
  DWORD error = 0;
  if (!OpenPrinterW(const_cast<wchar_t*>(printer.c_str()), &h, nullptr)) {
    Log(L"print-failed " + printer + L" " + std::to_wstring(GetLastError()));
    return;
  }
  DOC_INFO_1W doc{const_cast<wchar_t*>(L"PDF reader stand-in"), nullptr, const_cast<wchar_t*>(L"RAW")};
  DWORD written = 0;
  if (StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc)) == 0 || !StartPagePrinter(h) ||
      !WritePrinter(h, const_cast<char*>(data.data()), static_cast<DWORD>(data.size()), &written) ||
      !EndPagePrinter(h) || !EndDocPrinter(h))
    error = GetLastError();
  ClosePrinter(h);
  if (error)
    Log(L"print-failed " + printer + L" " + std::to_wstring(error));
  else
    Log(L"printed " + printer + L" " + std::to_wstring(written));
}

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SYSCOMMAND: {
      // Recorded once the window is minimised (and so shown), which a test may go on to rely on.
      const LRESULT r = DefWindowProcW(hwnd, message, wParam, lParam);
      if ((wParam & 0xFFF0) == SC_MINIMIZE) Log(L"minimise");
      return r;
    }
    case WM_CLOSE:
      Log(L"close");
      DestroyWindow(hwnd);
      return 0;
    case WM_TIMER:
      Log(L"timeout");
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  const wchar_t* line = GetCommandLineW();
  Log(std::wstring(L"cmdline ") + line);

  WNDCLASSW wc{};
  wc.lpfnWndProc = &Proc;
  wc.hInstance = instance;
  wc.lpszClassName = L"PaczkiPdfReaderStandIn";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"Adobe Acrobat Reader DC", WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 400, 300, nullptr, nullptr, instance, nullptr);
  if (!hwnd) {
    Log(L"no-window " + std::to_wstring(GetLastError()));
    return 1;
  }
  // As any program: the first show takes the start-up state the parent asked for.
  ShowWindow(hwnd, show);
  Log(IsWindowVisible(hwnd) ? L"window visible" : L"window hidden");

  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(line, &argc);
  for (int i = 1; argv && i + 2 < argc; ++i) {
    if (std::wstring(argv[i]) == L"/t") {
      Print(argv[i + 1], argv[i + 2]);
      break;
    }
  }
  if (argv) LocalFree(argv);

  const std::wstring lifetime = Env(L"PACZKI_PDFREADER_LIFETIME_MS");
  SetTimer(hwnd, 1, lifetime.empty() ? 20000u : static_cast<UINT>(std::stoul(lifetime)), nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
