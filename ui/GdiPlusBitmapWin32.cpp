/*
 * Decodes PNG resources into GDI+ bitmaps and draws them on a device context. Loading copies the
 * resource into a global memory block and decodes it through a stream over that block, so the
 * block has to outlive the bitmap. GDI+ must be running first: a session object starts it and
 * shuts it down when destroyed, so bitmaps have to be gone before the session is.
 */
#include "ui/GdiPlusBitmapWin32.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

using namespace Gdiplus;

CGdiPlusBitmap::~CGdiPlusBitmap() { DeleteBitmap(); }

void CGdiPlusBitmap::DeleteBitmap() {
    if (m_pBitmap) DllExports::GdipDisposeImage(m_pBitmap);
    // Cleared because the derived destructor calls this first and the base destructor calls it
    // again.
    m_pBitmap = nullptr;
}

UINT CGdiPlusBitmap::Width() const {
    UINT width = 0;
    if (m_pBitmap) DllExports::GdipGetImageWidth(m_pBitmap, &width);
    return width;
}

UINT CGdiPlusBitmap::Height() const {
    UINT height = 0;
    if (m_pBitmap) DllExports::GdipGetImageHeight(m_pBitmap, &height);
    return height;
}

bool CGdiPlusBitmap::Draw(HDC dc, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY,
                          int srcWidth, int srcHeight) const {
    if (!m_pBitmap) return false;
    GpGraphics* graphics = nullptr;
    if (DllExports::GdipCreateFromHDC(dc, &graphics) != Ok) return false;
    // Source and destination sizes are separate, so the picture is scaled when they differ.
    GpStatus status = DllExports::GdipDrawImageRectRectI(graphics, m_pBitmap, destX, destY, destWidth, destHeight,
                                                          srcX, srcY, srcWidth, srcHeight, UnitPixel, nullptr,
                                                          nullptr, nullptr);
    DllExports::GdipDeleteGraphics(graphics);
    return status == Ok;
}

CGdiPlusBitmapResource::~CGdiPlusBitmapResource() {
    // The bitmap reads from the block: it goes first.
    DeleteBitmap();
    if (m_hBuffer) {
        // Undoes the lock taken in Load, which is held for the object's whole life.
        GlobalUnlock(m_hBuffer);
        GlobalFree(m_hBuffer);
    }
    m_hBuffer = nullptr;
}

std::unique_ptr<CGdiPlusBitmapResource> CGdiPlusBitmapResource::Load(HINSTANCE module, int resourceId) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), L"PNG");
    if (!found) return nullptr;
    DWORD size = SizeofResource(module, found);
    if (size == 0) return nullptr;
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return nullptr;

    auto result = std::make_unique<CGdiPlusBitmapResource>();
    result->m_hBuffer = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!result->m_hBuffer) return nullptr;
    void* copy = GlobalLock(result->m_hBuffer);
    if (!copy) {
        GlobalFree(result->m_hBuffer);
        // Cleared so that the destructor does not unlock and free the block a second time.
        result->m_hBuffer = nullptr;
        return nullptr;
    }
    std::memcpy(copy, data, size);

    IStream* stream = nullptr;
    // FALSE keeps the stream from freeing the block on release; the object owns it, and on the
    // failure returns from here on its destructor frees it.
    if (CreateStreamOnHGlobal(result->m_hBuffer, FALSE, &stream) != S_OK || !stream) return nullptr;
    GpBitmap* bitmap = nullptr;
    GpStatus status = DllExports::GdipCreateBitmapFromStream(stream, &bitmap);
    stream->Release();
    if (status != Ok || !bitmap) {
        if (bitmap) DllExports::GdipDisposeImage(bitmap);
        return nullptr;
    }
    result->m_pBitmap = bitmap;
    return result;
}

GdiPlusSession::GdiPlusSession() {
    GdiplusStartupInput input;
    // A zero token marks a failed start, and the destructor then skips the shutdown.
    if (GdiplusStartup(&m_token, &input, nullptr) != Ok) m_token = 0;
}

GdiPlusSession::~GdiPlusSession() {
    if (m_token) GdiplusShutdown(m_token);
}
