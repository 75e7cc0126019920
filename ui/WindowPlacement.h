// Where a window opens so that a user can reach all of it: the place a window asks for (beside
// or below the window it belongs to) is kept when the window fits there, and otherwise the
// window is shifted, never shrunk, until it lies wholly inside the work area of the monitor
// that holds the window it belongs to. Portable; the Win32 side fills the rectangles from
// GetWindowRect and GetMonitorInfo's rcWork.
//
// Threads: GUI thread only (plain functions, no state).
#pragma once

// Screen coordinates in pixels; right and bottom lie just outside, as in a Windows RECT. A
// second monitor may have a negative origin.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct ScreenPoint {
    int x = 0, y = 0;
};

// The top-left corner for a window of width x height that asks to open at `wanted`: unchanged
// when the window fits there inside `area`; otherwise moved left or up (or right or down) by
// just as much as keeps it inside. A window wider or taller than the area is aligned with the
// area's left or top edge, so that its title bar and its first controls stay reachable.
ScreenPoint KeepInside(ScreenPoint wanted, int width, int height, const ScreenRect& area);

// The place for a window that belongs to `anchor` and asks for `wanted` beside it: `wanted` when
// the window fits there inside `area`. Otherwise a place inside the area (the area's top-left
// corner when the window is larger) chosen in this order: one that leaves `keepClear` (a part
// of the anchor the user must still reach, such as its PLAY button; an empty rectangle is
// nothing to keep clear) uncovered; then the one that covers the least of the anchor; then the
// one nearest to `wanted`. The places tried are `wanted` shifted inside and the positions that
// put the window's edges against the edges of the area, of the anchor and of `keepClear`.
ScreenPoint PlaceNear(ScreenPoint wanted, int width, int height, const ScreenRect& area, const ScreenRect& anchor,
                      const ScreenRect& keepClear);

// The area two rectangles share (0 when they do not meet).
long long OverlapArea(const ScreenRect& a, const ScreenRect& b);

// The places the editor windows ask for, relative to the window they belong to.
// Left edge at the anchor's right edge, same top.
ScreenPoint RightOf(const ScreenRect& anchor);
// Same left edge, top at the anchor's bottom edge.
ScreenPoint Below(const ScreenRect& anchor);
// Left edge at the anchor's right edge, bottom edges level, but never above the anchor's top.
ScreenPoint RightOfBottomAligned(const ScreenRect& anchor, int height);

// The rectangle a window of that size takes at a corner.
ScreenRect RectAt(ScreenPoint corner, int width, int height);
// True when `inner` lies wholly inside `outer`.
bool Contains(const ScreenRect& outer, const ScreenRect& inner);
