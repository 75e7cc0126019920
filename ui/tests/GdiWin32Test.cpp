/*
 * Checks the GDI wrappers against real GDI calls. The ownership tests compare LiveGdiObjects with
 * a starting count, so that a leaked or doubly released object shows as a difference, and inner
 * scopes let destructors run before the final comparison. The marker test loads bitmaps from the
 * program's resources and samples their pixels through a memory context.
 */
#include "ui/GdiWin32.h"

#include <gtest/gtest.h>

#include "resources/resource.h"
#include "testsupport/ModalDialogWin32.h"

namespace vandra {
namespace {

TEST(GdiWrappers, EveryOwnedObjectIsCountedUntilItsOwnerReleasesIt) {
    const int before = LiveGdiObjects();
    {
        GdiPen pen = MakePen(PS_SOLID, 2, RGB(250, 128, 114));
        GdiBrush brush = MakeSolidBrush(RGB(0, 191, 255));
        GdiFont font = MakeFont({L"No Such Face", L"MS Gothic", L"Courier New"}, 12);
        ASSERT_TRUE(pen && brush && font);
        EXPECT_EQ(LiveGdiObjects(), before + 3);

        GdiPen moved = std::move(pen);
        EXPECT_FALSE(pen);
        EXPECT_EQ(LiveGdiObjects(), before + 3);
        moved = MakePen(PS_SOLID, 1, RGB(0, 0, 0));  // the old pen goes
        EXPECT_EQ(LiveGdiObjects(), before + 3);
        brush.Reset();
        EXPECT_EQ(LiveGdiObjects(), before + 2);
        // Wrapping a null handle owns nothing, so the count must not rise.
        GdiBrush nothing(nullptr);
        EXPECT_EQ(LiveGdiObjects(), before + 2);
    }
    EXPECT_EQ(LiveGdiObjects(), before);
}

TEST(GdiWrappers, AMemoryContextKeepsOneBitmapAcrossResizesAndSelectionsAreUndone) {
    const int before = LiveGdiObjects();
    HDC screen = GetDC(nullptr);
    {
        MemoryDc layer(screen, 0, -5);  // a zero-size window still gets a drawable layer
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer.Width(), 1);
        // The two objects are the context and its bitmap. The same total after the resizes below
        // shows that each replaced bitmap was released.
        EXPECT_EQ(LiveGdiObjects(), before + 2);
        // The sizes run 10, 47, 84, 121, 158 and 195, and the integer division makes the last
        // height 97.
        for (int size = 10; size < 200; size += 37) ASSERT_TRUE(layer.Resize(screen, size, size / 2));
        EXPECT_EQ(layer.Height(), 97);  // the last size, 195 x 97
        EXPECT_EQ(LiveGdiObjects(), before + 2);

        GdiBrush red = MakeSolidBrush(RGB(255, 0, 0));
        HGDIOBJ original = GetCurrentObject(layer.Dc(), OBJ_BRUSH);
        {
            // The scope ends before red is destroyed, so the brush is no longer selected in the
            // context when it is deleted.
            SelectScope scope(layer.Dc(), red.Get());
            EXPECT_EQ(GetCurrentObject(layer.Dc(), OBJ_BRUSH), red.Get());
        }
        EXPECT_EQ(GetCurrentObject(layer.Dc(), OBJ_BRUSH), original);
    }
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(LiveGdiObjects(), before);
}

TEST(GdiWrappers, TheMarkerBitmapsAreSevenPixelSquaresOnWhite) {
    HINSTANCE program = modal_dialog::LoadProgramResources();
    ASSERT_NE(program, nullptr);
    const struct {
        int id;
        COLORREF fill;
    } markers[] = {{IDB_MARKER_GREEN, RGB(0, 255, 0)},  {IDB_MARKER_RED, RGB(255, 0, 0)},
                   {IDB_MARKER_CYAN, RGB(0, 255, 255)}, {IDB_MARKER_YELLOW, RGB(255, 255, 0)},
                   {IDB_MARKER_MAGENTA, RGB(255, 0, 255)}};
    HDC screen = GetDC(nullptr);
    for (const auto& marker : markers) {
        GdiBitmap bitmap = LoadBitmapResource(program, marker.id);
        ASSERT_TRUE(bitmap) << marker.id;
        BITMAP info{};
        GetObjectW(bitmap.Get(), sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 48);
        EXPECT_EQ(info.bmHeight, 48);
        // Declaration order matters: in reverse, the scope deselects the bitmap, then the context
        // goes, and the bitmap is deleted last.
        MemoryDc dc(screen, 1, 1);
        SelectScope scope(dc.Dc(), bitmap.Get());
        // Pixels 0 and 6 on the diagonal lie on the black outline, 3 is in the filled middle, and
        // 7 is the first one outside the square.
        EXPECT_EQ(GetPixel(dc.Dc(), 0, 0), RGB(0, 0, 0)) << marker.id;
        EXPECT_EQ(GetPixel(dc.Dc(), 3, 3), marker.fill) << marker.id;
        EXPECT_EQ(GetPixel(dc.Dc(), 6, 6), RGB(0, 0, 0)) << marker.id;
        EXPECT_EQ(GetPixel(dc.Dc(), 7, 7), RGB(255, 255, 255)) << marker.id;
    }
    ReleaseDC(nullptr, screen);
    FreeLibrary(program);
}

}  // namespace
}  // namespace vandra
