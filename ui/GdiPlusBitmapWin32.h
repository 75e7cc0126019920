// GDI+ bitmaps made from PNG resources, through the flat GDI+ interface.
#pragma once

#include <windows.h>

#include <memory>

namespace Gdiplus { class GpBitmap; }

class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() = default;
    virtual ~CGdiPlusBitmap();
    CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

    UINT Width() const;
    UINT Height() const;
    // Draws the source rectangle into the destination rectangle of a DC, in pixel units.
    bool Draw(HDC dc, int destX, int destY, int destWidth, int destHeight, int srcX, int srcY, int srcWidth,
              int srcHeight) const;

    Gdiplus::GpBitmap* m_pBitmap = nullptr;

protected:
    void DeleteBitmap();
};

class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    ~CGdiPlusBitmapResource() override;
    // The resource of type "PNG" with this id in the module, or none when it is missing, empty
    // or not an image GDI+ can read. GDI+ must be running.
    static std::unique_ptr<CGdiPlusBitmapResource> Load(HINSTANCE module, int resourceId);

    HGLOBAL m_hBuffer = nullptr;  // the PNG data, locked while the bitmap exists
};

// GDI+ for the life of the object (version 1, no debug callback).
class GdiPlusSession {
public:
    GdiPlusSession();
    ~GdiPlusSession();
    GdiPlusSession(const GdiPlusSession&) = delete;
    GdiPlusSession& operator=(const GdiPlusSession&) = delete;
    bool Started() const { return m_token != 0; }

private:
    ULONG_PTR m_token = 0;
};
