/*
 * Opens a plain top-level window for a test host and resizes it to a wanted client size.
 */
#include "testsupport/HostWindowWin32.h"

namespace host_window {
namespace {

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND Create(const wchar_t* title, int x, int y) {
    // The class is registered at the first call and the result kept, so after a failed
    // registration later calls return null too.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &HostWindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = L"VandraTestHostWindow";
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    HWND window = CreateWindowExW(0, L"VandraTestHostWindow", title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, 400,
                                  300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window) ShowWindow(window, SW_SHOW);
    return window;
}

void FitClientArea(HWND host, int width, int height) {
    RECT r{0, 0, width, height};
    // The window's own styles decide how much frame is added around the client size; FALSE counts
    // no menu bar.
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(host, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(host, GWL_EXSTYLE)));
    // The adjusted rectangle can start at negative coordinates, so its extent is taken, not its
    // right and bottom.
    SetWindowPos(host, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
}

}  // namespace host_window
