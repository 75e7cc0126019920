// The Win32 side of ui/WindowPlacement: window and work-area rectangles from the system, and the
// move that keeps a window wholly on the monitor of the window it belongs to. GUI thread.
#pragma once

#include "ui/WindowPlacement.h"

#include <windows.h>

ScreenRect ScreenRectOf(HWND window);
// The work area (the monitor without its task bars) of the monitor that holds most of `window`,
// or of the nearest one; the primary work area when the window is null.
ScreenRect MonitorWorkArea(HWND window);

// Moves `window`, keeping its size, to `wanted` or as near to it as keeps the whole window inside
// the work area of the monitor that holds `anchor`. `insertAfter` and `flags` are those of
// SetWindowPos (SWP_NOSIZE is always added; without SWP_NOZORDER the window goes after
// `insertAfter`). False when a window is missing.
bool PlaceInsideWorkArea(HWND window, ScreenPoint wanted, HWND anchor, HWND insertAfter = nullptr,
                         UINT flags = SWP_NOZORDER | SWP_NOACTIVATE);
// The same move by PlaceNear: to `wanted` where the window fits on the monitor that holds
// `anchor`; otherwise where it leaves `keepClear` (screen coordinates) uncovered and covers the
// least of `anchor`.
bool PlaceNearAnchor(HWND window, ScreenPoint wanted, HWND anchor, const ScreenRect& keepClear,
                     HWND insertAfter = nullptr, UINT flags = SWP_NOZORDER | SWP_NOACTIVATE);
