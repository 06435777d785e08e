/*
 * Picks the owner for dialogs, builds their templates in memory, holds other windows of the thread
 * disabled, and places, paints and measures windows. Own windows are recognised by a window
 * property: MarkOwnWindow sets it, and both HostOwner and the enumeration behind
 * PlaceClearOfOwnWindows read it. A template grows strictly front to back, the constructor writing
 * the header and each Add appending an item, so Get belongs after the last Add, because appending
 * may move the buffer. Placement takes its anchor and work area from FrameOf and leaves the
 * arithmetic to CentredOn and ClearOf.
 */
#include "host/win32/ui.h"

#include <optional>

#include "host/DialogRules.h"
#include "platform/win32/handles.h"

namespace paczki::host::win32 {
namespace {

constexpr wchar_t kOwnWindow[] = L"Qarno.Trevik.Paczki.Core.Okno";

bool IsOwnWindow(HWND hwnd) {
  return GetPropW(hwnd, kOwnWindow) != nullptr;
}

Rect FromRect(const RECT& r) {
  return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
          static_cast<int>(r.bottom)};
}

// Where `hwnd` goes: centred on its owner's window (or on the work area when it has no owner or a
// minimised one, whose rectangle is its icon's, far off the screen), within the work area of the
// monitor that this anchor is on.
struct Frame {
  Rect anchor;
  Rect area;
};

std::optional<Frame> FrameOf(HWND hwnd) {
  HWND owner = GetWindow(hwnd, GW_OWNER);
  RECT r;
  // GetWindowRect comes last in the chain, so `r` is filled whenever onOwner is true and must not
  // be read otherwise.
  const bool onOwner = owner && !IsIconic(owner) && IsWindowVisible(owner) && GetWindowRect(owner, &r);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  if (!GetMonitorInfoW(MonitorFromWindow(onOwner ? owner : hwnd, MONITOR_DEFAULTTOPRIMARY), &mi))
    return std::nullopt;
  const Rect area = FromRect(mi.rcWork);
  return Frame{onOwner ? FromRect(r) : area, area};
}

// Carried through EnumThreadWindows by pointer; `bounds` stays empty until a window matches, which
// tells "none" from a real rectangle.
struct OwnWindows {
  HWND except;
  std::optional<Rect> bounds;
};

BOOL CALLBACK VisitOwnWindow(HWND w, LPARAM p) {
  auto* own = reinterpret_cast<OwnWindows*>(p);
  RECT r;
  if (w != own->except && IsOwnWindow(w) && IsWindowVisible(w) && GetWindowRect(w, &r)) {
    const Rect b = FromRect(r);
    // Grows to the smallest rectangle around both: {100,100,300,200} and {250,150,500,400} give
    // {100,100,500,400}.
    own->bounds = own->bounds
                      ? Rect{std::min(own->bounds->left, b.left), std::min(own->bounds->top, b.top),
                             std::max(own->bounds->right, b.right), std::max(own->bounds->bottom, b.bottom)}
                      : b;
  }
  // FALSE would end the enumeration at this window.
  return TRUE;
}

}  // namespace

HWND HostOwner() {
  HWND w = GetActiveWindow();
  while (w && IsOwnWindow(w)) w = GetWindow(w, GW_OWNER);
  return w;
}

void MarkOwnWindow(HWND hwnd) {
  // The value only has to be non-null, since IsOwnWindow tests the property for presence.
  SetPropW(hwnd, kOwnWindow, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
}

void UnmarkOwnWindow(HWND hwnd) {
  RemovePropW(hwnd, kOwnWindow);
}

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  // The function's own address identifies the module, and the unchanged reference count means
  // there is nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &module);
  return module;
}

DialogTemplate::DialogTemplate(DWORD style, DWORD exStyle, short cx, short cy, const std::wstring& title) {
  // DS_SETFONT announces the point size and typeface written after the title; without it they
  // would be read as the start of the items.
  Header(style | DS_SETFONT, exStyle, 0, 0, cx, cy);
  words_.push_back(0);  // no menu
  words_.push_back(0);  // the dialog class
  Text(title);
  words_.push_back(8);
  Text(L"MS Shell Dlg");
}

void DialogTemplate::Dword(DWORD v) {
  // Low word first, as a DWORD lies in memory: 0x00010002 becomes 0x0002, 0x0001.
  words_.push_back(LOWORD(v));
  words_.push_back(HIWORD(v));
}

void DialogTemplate::Text(const std::wstring& s) {
  words_.insert(words_.end(), s.begin(), s.end());
  words_.push_back(0);
}

void DialogTemplate::Align() {
  // Two WORDs make a DWORD, so an odd count is off the boundary: 27 words (54 bytes) are padded to
  // 28 (56 bytes).
  if (words_.size() % 2) words_.push_back(0);
}

void DialogTemplate::Header(DWORD style, DWORD exStyle, short x, short y, short cx, short cy) {
  // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy.
  Dword(style);
  Dword(exStyle);
  // An index stays valid when the vector reallocates; a pointer to the count would not.
  countIndex_ = words_.size();
  words_.push_back(0);
  for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
}

void DialogTemplate::AddItemTail(const std::wstring& text) {
  Text(text);
  words_.push_back(0);  // no creation data
  ++words_[countIndex_];
}

void DialogTemplate::Add(DWORD style, short x, short y, short cx, short cy, WORD id,
                         const std::wstring& windowClass, const std::wstring& text) {
  Align();
  Dword(style | WS_CHILD);
  Dword(0);
  for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
  words_.push_back(id);
  Text(windowClass);
  AddItemTail(text);
}

void DialogTemplate::Add(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom,
                         const std::wstring& text) {
  Align();
  Dword(style | WS_CHILD);
  Dword(0);
  for (short v : {x, y, cx, cy}) words_.push_back(static_cast<WORD>(v));
  words_.push_back(id);
  // 0xFFFF says that the next word is a class atom, not the first character of a class name.
  words_.push_back(0xFFFF);
  words_.push_back(classAtom);
  AddItemTail(text);
}

ThreadWindowsDisabled::ThreadWindowsDisabled(HWND except) : except_(except) {
  EnumThreadWindows(GetCurrentThreadId(), &Visit, reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK ThreadWindowsDisabled::Visit(HWND w, LPARAM self) {
  auto* me = reinterpret_cast<ThreadWindowsDisabled*>(self);
  // A window that is already disabled is not recorded, so the destructor leaves it disabled; this
  // also lets instances nest, the outer one keeping the windows it took.
  if (w != me->except_ && IsWindowVisible(w) && IsWindowEnabled(w)) {
    EnableWindow(w, FALSE);
    me->disabled_.push_back(w);
  }
  return TRUE;
}

ThreadWindowsDisabled::~ThreadWindowsDisabled() {
  for (HWND w : disabled_) {
    // A recorded window may have been destroyed in the meantime.
    if (IsWindow(w)) EnableWindow(w, TRUE);
  }
}

void PumpWindow(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return;
  RedrawWindow(hwnd, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  MSG msg;
  // Bounded: a window that keeps posting to itself must not keep the call here.
  for (int i = 0; i < 1000 && IsWindow(hwnd) && PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE); ++i) {
    // WM_QUIT arrives despite the window filter. It is posted again for the host's loop, and the
    // loop here must stop or it would fetch the same message once more.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Center(HWND hwnd) {
  RECT r;
  const std::optional<Frame> f = FrameOf(hwnd);
  if (!f || !GetWindowRect(hwnd, &r)) return;
  const Point p = CentredOn(f->anchor, r.right - r.left, r.bottom - r.top, f->area);
  SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PlaceClearOfOwnWindows(HWND hwnd) {
  OwnWindows own{hwnd, std::nullopt};
  EnumThreadWindows(GetCurrentThreadId(), &VisitOwnWindow, reinterpret_cast<LPARAM>(&own));
  RECT r;
  const std::optional<Frame> f = FrameOf(hwnd);
  // With no other own window visible there is nothing to avoid, and centring is enough.
  if (!own.bounds || !f || !GetWindowRect(hwnd, &r)) {
    Center(hwnd);
    return;
  }
  RECT gap{0, 0, 4, 4};  // dialog units
  // Turns the 4 vertical units into pixels by the dialog's font: at a base height of 16 pixels, 4
  // * 16 / 8 = 8.
  MapDialogRect(hwnd, &gap);
  const Point p = ClearOf(f->anchor, r.right - r.left, r.bottom - r.top, *own.bounds, f->area,
                          static_cast<int>(gap.bottom));
  SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TextHeight(HWND control, const std::wstring& text) {
  RECT client;
  GetClientRect(control, &client);
  const platform::win32::UniqueWindowDc dc(control);
  if (!dc) return client.bottom;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc.get(), font) : nullptr;
  RECT r{0, 0, client.right, 0};
  // An empty text is measured as a space, so it still gets the height of one line.
  const std::wstring measured = text.empty() ? L" " : text;
  // DT_CALCRECT draws nothing: it keeps the width as the wrapping limit and extends the bottom of
  // `r`.
  DrawTextW(dc.get(), measured.c_str(), static_cast<int>(measured.size()), &r,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
  // The control's font must be out of the device context before `dc` releases it on return.
  if (old) SelectObject(dc.get(), old);
  return r.bottom - r.top;
}

std::wstring WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  // One more than the length, for the terminator GetWindowTextW writes; the resize then cuts to
  // the characters really copied, as the reported length may be too high.
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  s.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, s.data(), n + 1)));
  return s;
}

}  // namespace paczki::host::win32
