/*
 * Copies a window's rectangle from the screen into a 32-bit bitmap and encodes those pixels as a
 * PNG. The pixels come from the screen and not from the window, so whatever covers it is in the
 * picture too, which is why the window is raised and given time to paint first.
 */
#include "testsupport/ScreenshotWin32.h"

#include "tools/knobgen/PngWriter.h"

#include <cstdint>

bool SaveWindowPng(HWND window, const std::string& path, DWORD settleMilliseconds) {
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps round to zero.
    while (GetTickCount() - start < settleMilliseconds) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height makes the bitmap top-down, so row 0 in memory is the top row of the
    // picture.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch its drawing; the flush completes the copy before the bits are read directly.
    GdiFlush();
    Image image(w, h, Rgb{});
    const auto* pixels = static_cast<const std::uint8_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = pixels + (static_cast<size_t>(y) * w + x) * 4;
            // The bytes of a pixel lie in the order blue, green, red, unused.
            image.at(x, y) = Rgb{double(p[2]), double(p[1]), double(p[0])};
        }
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return WriteFile(path, EncodePng(image));
}
