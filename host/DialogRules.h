#pragma once
// What the host's Win32 dialogs decide without a Win32 call: where a window goes on the screen and
// where the folder chooser starts. Portable, so that the native tests reach the rules as tables.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/path_rules.h"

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

// Where the folder chooser starts for the folder stored so far, which may have been deleted or
// lost its drive since: that folder, or the nearest folder above it that `exists`; nothing when
// none is stored or nothing of it is left.
inline std::optional<std::string> StartFolder(const std::string& stored,
                                              const std::function<bool(const std::string&)>& exists) {
  if (stored.empty()) return std::nullopt;
  for (std::optional<std::string_view> p = platform::WithoutTrailingSeparators(stored); p;
       p = platform::ParentOf(*p)) {
    const std::string folder(*p);
    if (exists(folder)) return folder;
  }
  return std::nullopt;
}

}  // namespace paczki::host
