/*
 * Reads pixels back from the screen, as a list, as a hash to compare or as a PNG of one window.
 * Both the hash and the PNG are built on the same reading, which first cuts the area down to what
 * lies on the screen. Because the screen itself is read, whatever covers a window is in its
 * picture too.
 */
#include "testsupport/ScreenshotWin32.h"

#include "ui/PngWriter.h"

#include <cstdint>

namespace {

// Only what lies on the screen can be read: a copy that reaches past its edge copies nothing.
RECT OnScreen(const RECT& area) {
    // The virtual screen spans all monitors, and its origin is negative when one lies left of or
    // above the primary.
    const RECT screenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                          GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                          GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    RECT r{};
    // Without an overlap the result is an empty rectangle, which the callers detect by its size.
    IntersectRect(&r, &area, &screenRect);
    return r;
}

}  // namespace

std::vector<std::uint32_t> ScreenPixels(const RECT& area) {
    const RECT r = OnScreen(area);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return {};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = w;
    // A negative height puts the top row first, so pixel (x, y) is at y * w + x.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> pixels;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        // GDI may batch its calls, so the copy must be finished before the bits are read directly.
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        pixels.assign(first, first + static_cast<size_t>(w) * h);
        // The top byte carries no colour and is cleared, so that equal colours compare and hash as
        // equal.
        for (std::uint32_t& p : pixels) p &= 0xFFFFFF;
        // A bitmap must not be deleted while it is selected into a device context.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// An area wholly off the screen has no pixels and gives the start value.
std::uint64_t ScreenHash(const RECT& area) {
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (std::uint32_t p : ScreenPixels(area)) hash = (hash ^ p) * 1099511628211ull;
    return hash;
}

bool SaveWindowPng(HWND window, const std::string& path, DWORD settleMilliseconds) {
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    const DWORD start = GetTickCount();
    // Messages are dispatched meanwhile, so that windows of this thread can go on painting. The
    // unsigned difference stays right when the tick count wraps around.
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
    // A window partly off the screen is shown as far as the screen shows it.
    r = OnScreen(r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    const std::vector<std::uint32_t> pixels = ScreenPixels(r);
    // The list is empty when the bitmap could not be made, so this keeps the loop below from
    // reading past it.
    if (pixels.size() != static_cast<size_t>(w) * h) return false;
    Image image(w, h, Rgb{});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            image.at(x, y) = Rgb{double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF)};
        }
    return WriteFile(path, EncodePng(image));
}
