/*
 * Creates GDI objects and keeps one count of those still held. The factories pass each raw handle
 * to a GdiHandle, whose Reset calls Adopted and Release to move the count. MemoryDc counts its
 * device context itself while its bitmap counts through its own handle, so a live one adds two.
 */
#include "ui/GdiWin32.h"

#include <algorithm>
#include <atomic>

namespace vandra {
namespace {

std::atomic<int> g_live{0};

}  // namespace

int LiveGdiObjects() { return g_live.load(); }

namespace gdi_detail {

void Adopted(HGDIOBJ) { g_live.fetch_add(1); }

void Release(HGDIOBJ handle) {
    DeleteObject(handle);
    g_live.fetch_sub(1);
}

}  // namespace gdi_detail

GdiPen MakePen(int style, int width, COLORREF colour) { return GdiPen(CreatePen(style, width, colour)); }

GdiBrush MakeSolidBrush(COLORREF colour) { return GdiBrush(CreateSolidBrush(colour)); }

namespace {

// A stdcall function, not a lambda: 32-bit Windows calls enumeration procedures that way.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Zero stops the enumeration: one match proves the face exists.
    return 0;
}

}  // namespace

GdiFont MakeFont(std::initializer_list<const wchar_t*> faces, int height, int weight) {
    HDC screen = GetDC(nullptr);
    // If no face is found, the first name still goes to CreateFontW and the font mapper picks a
    // substitute.
    const wchar_t* chosen = faces.size() ? *faces.begin() : L"";
    for (const wchar_t* face : faces) {
        LOGFONTW wanted{};
        wanted.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
        bool found = false;
        EnumFontFamiliesExW(screen, &wanted, &FaceFound, reinterpret_cast<LPARAM>(&found), 0);
        if (found) {
            chosen = face;
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    return GdiFont(CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, chosen));
}

GdiBitmap MakeCompatibleBitmap(HDC reference, int width, int height) {
    return GdiBitmap(CreateCompatibleBitmap(reference, std::max(width, 1), std::max(height, 1)));
}

GdiBitmap LoadBitmapResource(HINSTANCE module, int id) {
    return GdiBitmap(static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

bool MemoryDc::Resize(HDC reference, int width, int height) {
    // The old context is deleted first, so `reference` must not be this object's own Dc().
    Release();
    width = std::max(width, 1);
    height = std::max(height, 1);
    HDC dc = CreateCompatibleDC(reference);
    if (!dc) return false;
    // Made from `reference`, because a new memory context holds a monochrome bitmap and would
    // yield a monochrome one.
    GdiBitmap bitmap = MakeCompatibleBitmap(reference, width, height);
    if (!bitmap) {
        DeleteDC(dc);
        return false;
    }
    m_dc = dc;
    g_live.fetch_add(1);
    m_bitmap = std::move(bitmap);
    // The context's initial bitmap is kept so that Release can select it back before deleting
    // ours.
    m_originalBitmap = SelectObject(m_dc, m_bitmap.Get());
    m_width = width;
    m_height = height;
    return true;
}

void MemoryDc::Release() {
    if (!m_dc) return;
    // The bitmap can only be deleted once it is no longer selected.
    SelectObject(m_dc, m_originalBitmap);
    m_bitmap.Reset();
    DeleteDC(m_dc);
    g_live.fetch_sub(1);
    m_dc = nullptr;
    m_originalBitmap = nullptr;
    m_width = m_height = 0;
}

}  // namespace vandra
