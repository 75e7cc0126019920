/*
 * Reads window and monitor rectangles from the system, feeds them to the portable placement rules
 * and moves the window to the corner they return. Both public moves go through MoveKeepingSize,
 * which measures the window, picks the work area and calls SetWindowPos; they differ in the rule
 * they pass as a lambda.
 */
#include "ui/WindowPlacementWin32.h"

ScreenRect ScreenRectOf(HWND window) {
    RECT r{};
    if (!window || !GetWindowRect(window, &r)) return {};
    return {r.left, r.top, r.right, r.bottom};
}

ScreenRect MonitorWorkArea(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                              : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (monitor && GetMonitorInfoW(monitor, &info))
        return {info.rcWork.left, info.rcWork.top, info.rcWork.right, info.rcWork.bottom};
    // Fallbacks for a monitor that can't be queried: first the primary work area, then the whole
    // primary screen.
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) return {work.left, work.top, work.right, work.bottom};
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

namespace {

template <class Rule>
bool MoveKeepingSize(HWND window, HWND anchor, HWND insertAfter, UINT flags, Rule rule) {
    if (!window || !IsWindow(window)) return false;
    const ScreenRect own = ScreenRectOf(window);
    // Without an anchor, the window's own monitor supplies the area.
    const ScreenPoint at = rule(own.Width(), own.Height(), MonitorWorkArea(anchor ? anchor : window));
    return SetWindowPos(window, insertAfter, at.x, at.y, 0, 0, flags | SWP_NOSIZE) != FALSE;
}

}  // namespace

bool PlaceInsideWorkArea(HWND window, ScreenPoint wanted, HWND anchor, HWND insertAfter, UINT flags) {
    return MoveKeepingSize(window, anchor, insertAfter, flags, [&](int width, int height, const ScreenRect& area) {
        return KeepInside(wanted, width, height, area);
    });
}

bool PlaceNearAnchor(HWND window, ScreenPoint wanted, HWND anchor, const ScreenRect& keepClear, HWND insertAfter,
                     UINT flags) {
    // A null anchor gives an empty rectangle, which overlaps nothing, so keepClear and distance
    // alone decide.
    const ScreenRect anchorRect = ScreenRectOf(anchor);
    return MoveKeepingSize(window, anchor, insertAfter, flags, [&](int width, int height, const ScreenRect& area) {
        return PlaceNear(wanted, width, height, area, anchorRect, keepClear);
    });
}
