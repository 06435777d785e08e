#pragma once
// What the host's Win32 dialogs decide without a Win32 call: where a window goes on the screen and
// where the folder chooser starts. Portable, so that the native tests reach the rules as tables.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace paczki::host {

// A screen rectangle in pixels, right and bottom excluded, as Win32 has it.
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

namespace detail {

// The start of a span of `size` at `start`, moved into [lo, hi); at `lo` when it is the longer.
inline int Fit(int start, int size, int lo, int hi) {
  if (size >= hi - lo) return lo;
  return std::clamp(start, lo, hi - size);
}

inline bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace detail

// The top-left corner of a window of `width` by `height` centred on `anchor` (the owner's window,
// or the work area when there is none), moved but not resized to lie within the work area
// `area`: an owner partly off the screen does not take its dialogs along.
inline Point CentredOn(const Rect& anchor, int width, int height, const Rect& area) {
  return {detail::Fit(anchor.left + (anchor.Width() - width) / 2, width, area.left, area.right),
          detail::Fit(anchor.top + (anchor.Height() - height) / 2, height, area.top, area.bottom)};
}

// The top-left corner of a window that must leave `keepClear` (the message window beside it)
// readable: centred on `anchor` as above when that covers nothing of it; else `gap` below it, or
// above it where below would leave the work area, centred under it either way. When neither fits,
// it goes to the side with more room, within the area, and covers what cannot be helped.
inline Point ClearOf(const Rect& anchor, int width, int height, const Rect& keepClear, const Rect& area,
                     int gap) {
  const Point centred = CentredOn(anchor, width, height, area);
  if (!detail::Overlap({centred.x, centred.y, centred.x + width, centred.y + height}, keepClear))
    return centred;
  const int x = detail::Fit(keepClear.left + (keepClear.Width() - width) / 2, width, area.left, area.right);
  const int below = keepClear.bottom + gap;
  if (below + height <= area.bottom) return {x, below};
  const int above = keepClear.top - gap - height;
  if (above >= area.top) return {x, above};
  const bool downwards = area.bottom - keepClear.bottom >= keepClear.top - area.top;
  return {x, downwards ? detail::Fit(area.bottom - height, height, area.top, area.bottom) : area.top};
}

namespace detail {

inline bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// The length of the root of a Windows path: "C:\" (3), "C:" (2), "\\server\share" (up to the end
// of the share's name), "\" (1); 0 for a relative path.
inline std::size_t RootLength(std::string_view p) {
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    std::size_t i = 2;
    for (int part = 0; part < 2; ++part) {
      while (i < p.size() && !IsSeparator(p[i])) ++i;
      if (part == 0 && i < p.size()) ++i;
    }
    return i;
  }
  if (p.size() >= 2 && p[1] == ':') return p.size() >= 3 && IsSeparator(p[2]) ? 3 : 2;
  return !p.empty() && IsSeparator(p[0]) ? 1 : 0;
}

// The path without separators at its end, its root left whole.
inline std::string_view WithoutTrailingSeparators(std::string_view p) {
  const std::size_t root = RootLength(p);
  while (p.size() > root && IsSeparator(p.back())) p.remove_suffix(1);
  return p;
}

// The folder above `p`; nothing for a root or a bare name.
inline std::optional<std::string_view> ParentOf(std::string_view p) {
  p = WithoutTrailingSeparators(p);
  const std::size_t root = RootLength(p);
  if (p.size() <= root) return std::nullopt;
  std::size_t cut = p.size();
  while (cut > root && !IsSeparator(p[cut - 1])) --cut;
  if (cut == 0) return std::nullopt;
  return WithoutTrailingSeparators(p.substr(0, cut));
}

}  // namespace detail

// Where the folder chooser starts for the folder stored so far, which may have been deleted or
// lost its drive since: that folder, or the nearest folder above it that `exists`; nothing when
// none is stored or nothing of it is left.
inline std::optional<std::string> StartFolder(const std::string& stored,
                                              const std::function<bool(const std::string&)>& exists) {
  if (stored.empty()) return std::nullopt;
  for (std::optional<std::string_view> p = detail::WithoutTrailingSeparators(stored); p;
       p = detail::ParentOf(*p)) {
    const std::string folder(*p);
    if (exists(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace paczki::host
