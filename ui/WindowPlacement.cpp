#include "ui/WindowPlacement.h"

#include <algorithm>
#include <vector>

namespace {

// One axis: the start of a span of `size` that asks for `wanted`, within [low, high).
int KeepSpanInside(int wanted, int size, int low, int high) {
    int start = wanted;
    if (start + size > high) start = high - size;
    // The near edge wins over the far one: a span larger than the area starts at its low edge.
    if (start < low) start = low;
    return start;
}

}  // namespace

ScreenPoint KeepInside(ScreenPoint wanted, int width, int height, const ScreenRect& area) {
    // A degenerate size is placed as a point would be; a negative one must not push the window out.
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    return {KeepSpanInside(wanted.x, width, area.left, area.right),
            KeepSpanInside(wanted.y, height, area.top, area.bottom)};
}

ScreenPoint RightOf(const ScreenRect& anchor) { return {anchor.right, anchor.top}; }

ScreenPoint Below(const ScreenRect& anchor) { return {anchor.left, anchor.bottom}; }

ScreenPoint RightOfBottomAligned(const ScreenRect& anchor, int height) {
    const int top = anchor.bottom - height;
    return {anchor.right, top > anchor.top ? top : anchor.top};
}

ScreenRect RectAt(ScreenPoint corner, int width, int height) {
    return {corner.x, corner.y, corner.x + width, corner.y + height};
}

bool Contains(const ScreenRect& outer, const ScreenRect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

long long OverlapArea(const ScreenRect& a, const ScreenRect& b) {
    const long long w = static_cast<long long>(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const long long h = static_cast<long long>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

ScreenPoint PlaceNear(ScreenPoint wanted, int width, int height, const ScreenRect& area, const ScreenRect& anchor,
                      const ScreenRect& keepClear) {
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    if (Contains(area, RectAt(wanted, width, height))) return wanted;

    // Edge positions on each axis; every pair of them, moved inside the area, is a candidate.
    std::vector<int> xs{wanted.x, area.left, area.right - width, anchor.right, anchor.left - width};
    std::vector<int> ys{wanted.y, area.top, area.bottom - height, anchor.bottom, anchor.top - height};
    const bool keep = keepClear.Width() > 0 && keepClear.Height() > 0;
    if (keep) {
        xs.insert(xs.end(), {keepClear.right, keepClear.left - width});
        ys.insert(ys.end(), {keepClear.bottom, keepClear.top - height});
    }
    const ScreenPoint shifted = KeepInside(wanted, width, height, area);
    struct Score {
        bool coversKept;
        long long covered;
        long long distance;
        bool operator<(const Score& o) const {
            if (coversKept != o.coversKept) return !coversKept;
            if (covered != o.covered) return covered < o.covered;
            return distance < o.distance;
        }
    };
    const auto score = [&](ScreenPoint at) {
        const ScreenRect r = RectAt(at, width, height);
        const long long dx = static_cast<long long>(at.x) - wanted.x, dy = static_cast<long long>(at.y) - wanted.y;
        return Score{keep && OverlapArea(r, keepClear) > 0, OverlapArea(r, anchor), dx * dx + dy * dy};
    };
    ScreenPoint best = shifted;
    Score bestScore = score(shifted);
    for (int x : xs)
        for (int y : ys) {
            const ScreenPoint at = KeepInside({x, y}, width, height, area);
            const Score s = score(at);
            if (s < bestScore) {
                best = at;
                bestScore = s;
            }
        }
    return best;
}
