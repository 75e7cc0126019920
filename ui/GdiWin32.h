// Owners of GDI objects (pens, brushes, fonts, bitmaps, memory device contexts) that release them
// when they go, and count how many are alive. Wine does not implement GetGuiResources, so the
// count is how tests and the soak run see a leak. User-interface thread.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <utility>

namespace vandra {

// Objects made through the wrappers below and not yet released, memory device contexts included.
int LiveGdiObjects();

// One pen, brush, font or bitmap, deleted with its owner. A null handle (a failed create) is
// held as nothing and not counted.
template <class Handle>
class GdiHandle {
public:
    GdiHandle() = default;
    explicit GdiHandle(Handle handle) { Reset(handle); }
    ~GdiHandle() { Reset(); }
    GdiHandle(GdiHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    GdiHandle& operator=(GdiHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    GdiHandle(const GdiHandle&) = delete;
    GdiHandle& operator=(const GdiHandle&) = delete;

    Handle Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void Reset(Handle handle = nullptr);

private:
    Handle m_handle = nullptr;
};

namespace gdi_detail {
void Adopted(HGDIOBJ handle);
void Release(HGDIOBJ handle);
}  // namespace gdi_detail

template <class Handle>
void GdiHandle<Handle>::Reset(Handle handle) {
    if (m_handle) gdi_detail::Release(m_handle);
    m_handle = handle;
    if (m_handle) gdi_detail::Adopted(m_handle);
}

using GdiPen = GdiHandle<HPEN>;
using GdiBrush = GdiHandle<HBRUSH>;
using GdiFont = GdiHandle<HFONT>;
using GdiBitmap = GdiHandle<HBITMAP>;

GdiPen MakePen(int style, int width, COLORREF colour);
GdiBrush MakeSolidBrush(COLORREF colour);
// The first of the faces that exists, at the given cell height in pixels (negative: character
// height). "ＭＳ ゴシック" is missing on most systems outside Japan, hence the fallbacks.
GdiFont MakeFont(std::initializer_list<const wchar_t*> faces, int height, int weight = FW_NORMAL);
GdiBitmap MakeCompatibleBitmap(HDC reference, int width, int height);
// A BITMAP resource of the module; null when it is missing.
GdiBitmap LoadBitmapResource(HINSTANCE module, int id);

// Selects an object into a device context for the scope and puts the previous one back, so no
// owned object is deleted while still selected.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ object) : m_dc(dc), m_previous(object ? SelectObject(dc, object) : nullptr) {}
    ~SelectScope() {
        if (m_previous) SelectObject(m_dc, m_previous);
    }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// A memory device context with its own bitmap of a given size: the back buffer of a window that
// paints without flicker, or a layer kept between paints. Resize recreates both.
class MemoryDc {
public:
    MemoryDc() = default;
    MemoryDc(HDC reference, int width, int height) { Resize(reference, width, height); }
    ~MemoryDc() { Release(); }
    MemoryDc(const MemoryDc&) = delete;
    MemoryDc& operator=(const MemoryDc&) = delete;

    // False when the context or the bitmap could not be made; the object then holds nothing.
    // A size below 1 pixel is taken as 1.
    bool Resize(HDC reference, int width, int height);
    void Release();

    HDC Dc() const { return m_dc; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    explicit operator bool() const { return m_dc != nullptr; }

private:
    HDC m_dc = nullptr;
    GdiBitmap m_bitmap;
    HGDIOBJ m_originalBitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace vandra
