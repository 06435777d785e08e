// Photographs every window that the product DLL shows, as a warehouse user sees it: a host window
// calls each export, and each dialog or window that comes up over it is written to a PNG file of
// the whole screen, then answered. Not a test: scripts/screenshots.sh runs it under Xvfb in a Wine
// virtual desktop drawn by the X11 driver, beside the TDS stand-in (PACZKI_TDS_PORT, data from
// screenshots_seed.sql) and a private print server with the queues PDF1 and ZPL1.
//
//   paczki_screenshots.exe OUTPUT_FOLDER
//
// Modal dialogs are photographed once their modal loop has painted them (from a thread timer, as
// the dialog hook of the tests answers them). The modeless message and progress windows have no
// loop of their own while the call works: each is photographed when the call next pumps its
// messages, right after painting it, by a message posted to it when it comes up or changes.
#include <objbase.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/wine/frame/window_text.h"

namespace {

using paczki_test::TextOf;
using paczki_test::Utf8;

using Action = std::function<void(HWND)>;
using Export6 = char*(__stdcall*)(const char*, const char*, const char*, const char*, const char*,
                                  const char*);
using Export2 = char*(__stdcall*)(const char*, const char*);

constexpr UINT kPhotograph = WM_APP + 0x2A;

// ---- PNG: 8-bit RGB, the image data in stored (uncompressed) deflate blocks.

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Big32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
  Big32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  Big32(png, Crc32(png.data() + start, png.size() - start));
}

// `bgra`: top-down rows of 32-bit pixels as a DIB section holds them.
std::vector<std::uint8_t> Png(int width, int height, const std::uint8_t* bgra) {
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    const std::uint8_t* row = bgra + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      raw.push_back(row[x * 4 + 2]);
      raw.push_back(row[x * 4 + 1]);
      raw.push_back(row[x * 4]);
    }
  }
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (std::size_t done = 0; done < raw.size() || done == 0;) {
    const std::size_t n = std::min<std::size_t>(raw.size() - done, 65535);
    const bool last = done + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(done),
             raw.begin() + static_cast<std::ptrdiff_t>(done + n));
    done += n;
    if (last) break;
  }
  Big32(z, (b << 16) | a);

  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Big32(header, static_cast<std::uint32_t>(width));
  Big32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter set, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

// ---- the photographer

class Photographer {
 public:
  explicit Photographer(std::wstring folder) : folder_(std::move(folder)) {}

  void Scenario(const std::string& name) {
    scenario_ = name;
    std::printf("== %s\n", name.c_str());
  }

  // The whole screen, as the user sees it, once for each caption and text.
  void Take(HWND w) {
    const std::wstring key = TextOf(w) + L"|" + TextOf(GetDlgItem(w, 0xFFFF));
    if (!taken_.insert(key).second) return;
    // The X server shows what the windows' surfaces were last flushed with, and Wine flushes them
    // when the thread waits for messages: wait a moment, then let the server draw.
    GdiFlush();
    MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, 0);
    Sleep(100);
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
    SelectObject(memory, old);
    const std::vector<std::uint8_t> png = Png(width, height, static_cast<const std::uint8_t*>(bits));
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++count_);
    const std::string file = std::string(number) + "-" + scenario_ + "-" + Slug(Utf8(TextOf(w))) + ".png";
    const std::wstring path = folder_ + L"\\" + std::wstring(file.begin(), file.end());
    std::ofstream(path.c_str(), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::printf("   %s: \"%s\" %s\n", file.c_str(), Utf8(TextOf(w)).c_str(),
                Utf8(TextOf(GetDlgItem(w, 0xFFFF))).c_str());
  }

 private:
  // A file name part from a caption: ASCII letters and digits, Polish letters without their marks.
  static std::string Slug(const std::string& utf8) {
    static const std::pair<const char*, char> kPolish[] = {
        {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'},
        {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'}, {"Ą", 'a'}, {"Ć", 'c'}, {"Ę", 'e'},
        {"Ł", 'l'}, {"Ń", 'n'}, {"Ó", 'o'}, {"Ś", 's'}, {"Ź", 'z'}, {"Ż", 'z'}};
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
      bool done = false;
      for (const auto& [letter, plain] : kPolish) {
        if (utf8.compare(i, 2, letter) == 0) {
          out += plain;
          i += 2;
          done = true;
          break;
        }
      }
      if (done) continue;
      const char c = utf8[i++];
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        out += c;
      else if (c >= 'A' && c <= 'Z')
        out += static_cast<char>(c - 'A' + 'a');
      else if (!out.empty() && out.back() != '_')
        out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "bez_tytulu" : out;
  }

  std::wstring folder_;
  std::string scenario_;
  int count_ = 0;
  std::set<std::wstring> taken_;
};

Photographer* g_photographer = nullptr;
HWND g_host = nullptr;
std::deque<Action> g_actions;
std::deque<HWND> g_pending;
std::set<HWND> g_seen;

bool IsDialog(HWND w) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  return std::wstring(cls) == L"#32770";
}

// A modal dialog has disabled the host's window under it; the modeless windows leave it enabled.
bool Modal() {
  return !IsWindowEnabled(g_host);
}

// The dialog's default button, as Enter presses it.
void PressDefault(HWND w) {
  const LRESULT id = SendMessageW(w, DM_GETDEFID, 0, 0);
  const int button = HIWORD(id) == DC_HASDEFID ? LOWORD(id) : IDOK;
  PostMessageW(w, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
}

Action Press(int id) {
  return [id](HWND w) { PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  while (!g_pending.empty()) {
    const HWND w = g_pending.front();
    g_pending.pop_front();
    if (!IsWindow(w) || !IsWindowVisible(w)) continue;
    g_photographer->Take(w);
    Action a = PressDefault;
    if (!g_actions.empty()) {
      a = std::move(g_actions.front());
      g_actions.pop_front();
    }
    a(w);
  }
}

LRESULT CALLBACK OnCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const auto w = reinterpret_cast<HWND>(wParam);
    if (IsDialog(w) && g_seen.insert(w).second) {
      if (Modal()) {
        g_pending.push_back(w);
        // Time for the dialog to fill and paint itself (the folder browser lists its tree).
        SetTimer(nullptr, 0, 400, &OnTimer);
      } else {
        PostMessageW(w, kPhotograph, 0, 0);
      }
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A modeless window whose caption or text the call sets anew.
LRESULT CALLBACK OnCallReturn(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    HWND w = call->hwnd;
    if (call->message == WM_SETTEXT && !IsDialog(w)) w = GetParent(w);
    if (call->message == WM_SETTEXT && w && IsDialog(w) && g_seen.count(w) && !Modal())
      PostMessageW(w, kPhotograph, 0, 0);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The call pumps a modeless window's messages right after painting it.
LRESULT CALLBACK OnGetMessage(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == kPhotograph) {
      if (IsWindow(msg->hwnd) && IsWindowVisible(msg->hwnd)) g_photographer->Take(msg->hwnd);
      msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

std::string TekstZAnsi(const char* ansi) {
  if (!ansi) return "(null)";
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi, -1, w.data(), n);
  return Utf8(w);
}

void Report(char* result) {
  std::printf("   wynik: \"%s\"\n", TekstZAnsi(result).c_str());
  CoTaskMemFree(result);
}

std::wstring BinFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L'\\'));
}

const wchar_t kReaderKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\AcroRd32.exe";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "użycie: paczki_screenshots.exe FOLDER\n");
    return 2;
  }
  const std::string out = argv[1];
  Photographer photographer(std::wstring(out.begin(), out.end()));
  g_photographer = &photographer;

  char port[16] = {};
  if (!GetEnvironmentVariableA("PACZKI_TDS_PORT", port, sizeof port)) {
    std::fprintf(stderr, "PACZKI_TDS_PORT is not set: run through scripts/screenshots.sh\n");
    return 2;
  }
  const std::string connection =
      "Server=127.0.0.1," + std::string(port) + ";Database=Paczki;User Id=paczki;Password=Test-haslo-1;";
  HMODULE dll = LoadLibraryW(L"Qarno.Trevik.Paczki.Core.dll");
  if (!dll) {
    std::fprintf(stderr, "Qarno.Trevik.Paczki.Core.dll did not load (%lu)\n", GetLastError());
    return 1;
  }
  const auto labels =
      reinterpret_cast<Export6>(reinterpret_cast<void*>(GetProcAddress(dll, "PaczkiPobierzEtykiete")));
  const auto protocol =
      reinterpret_cast<Export6>(reinterpret_cast<void*>(GetProcAddress(dll, "PaczkiPobierzProtokolOdbioru")));
  const auto print =
      reinterpret_cast<Export6>(reinterpret_cast<void*>(GetProcAddress(dll, "PaczkiPobierzEtykieteIDrukuj")));
  const auto refresh =
      reinterpret_cast<Export2>(reinterpret_cast<void*>(GetProcAddress(dll, "PaczkiPobierzPunktyOdbioru")));

  // The host: one main window, active while it calls, away from the middle of the screen.
  g_host =
      CreateWindowExW(0, L"STATIC", L"Trevik – okno programu", WS_OVERLAPPEDWINDOW | WS_VISIBLE | SS_CENTER,
                      40, 30, 760, 560, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(g_host);
  UpdateWindow(g_host);
  HHOOK cbt = SetWindowsHookExW(WH_CBT, &OnCbt, nullptr, GetCurrentThreadId());
  HHOOK calls = SetWindowsHookExW(WH_CALLWNDPROCRET, &OnCallReturn, nullptr, GetCurrentThreadId());
  HHOOK messages = SetWindowsHookExW(WH_GETMESSAGE, &OnGetMessage, nullptr, GetCurrentThreadId());

  // The label folders of the data, and the stand-in reader as the installed PDF reader.
  CreateDirectoryW(L"C:\\paczki-zrzuty", nullptr);
  CreateDirectoryW(L"C:\\paczki-zrzuty\\etykiety", nullptr);
  HKEY key = nullptr;
  const std::wstring reader = BinFolder() + L"\\paczki-pdfreader.exe";
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kReaderKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(reader.c_str()),
                   static_cast<DWORD>((reader.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
  }
  SetEnvironmentVariableW(L"PACZKI_PDFREADER_LIFETIME_MS", L"1500");

  const auto call6 = [&](Export6 fn, const char* firm, const char* user, const char* object) {
    Report(fn(connection.c_str(), firm, user, object, "5", "0"));
  };

  photographer.Scenario("pobranie");       // the label download
  g_actions = {Press(IDOK), Press(IDNO)};  // the folder where the chooser starts; do not open the file
  call6(labels, "2", "1", "9");
  g_actions = {Press(IDYES), Press(IDNO)};  // download the selection; do not open the folder
  call6(labels, "2", "2", "9");
  g_actions = {Press(IDYES), Press(IDOK)};
  call6(labels, "2", "3", "9");

  photographer.Scenario("protokol");
  g_actions = {Press(IDNO)};
  call6(protocol, "2", "7", "9");

  photographer.Scenario("druk");  // the label download with printing
  g_actions = {Press(IDOK)};
  call6(print, "2", "4", "3");
  g_actions = {Press(IDCANCEL)};  // the printer chooser, as it comes
  call6(print, "2", "6", "3");
  g_actions = {};
  call6(print, "3", "5", "3");

  photographer.Scenario("punkty");  // the pickup point refresh, with the points service unreachable
  SetEnvironmentVariableW(L"PACZKI_SHIPX_URL", L"http://127.0.0.1:1");
  _putenv_s("PACZKI_SHIPX_URL", "http://127.0.0.1:1");
  g_actions = {};
  Report(refresh(connection.c_str(), "2"));
  photographer.Scenario("baza");  // the database unreachable
  Report(refresh(
      "Server=127.0.0.1,1;Database=Paczki;User Id=paczki;Password=Niepoprawne-haslo;Connect Timeout=2", "2"));

  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kReaderKey);
  UnhookWindowsHookEx(messages);
  UnhookWindowsHookEx(calls);
  UnhookWindowsHookEx(cbt);
  DestroyWindow(g_host);
  FreeLibrary(dll);
  return 0;
}
