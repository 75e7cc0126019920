#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

struct PlacementCase {
    const char* what;
    ScreenPoint wanted;
    int width, height;
    ScreenRect area;
    ScreenPoint expected;
};

// The 1280 x 800 desktop with a 30-pixel task bar at its foot, and a second monitor left of and
// above the first one.
constexpr ScreenRect kDesktop{0, 0, 1280, 770};
constexpr ScreenRect kSecond{-1920, -300, 0, 780};

TEST(WindowPlacement, KeepsTheAskedPlaceWhereTheWindowFitsAndShiftsItInsideOtherwise) {
    const PlacementCase cases[] = {
        {"fits", {100, 200}, 400, 300, kDesktop, {100, 200}},
        {"fits exactly against the far corner", {880, 470}, 400, 300, kDesktop, {880, 470}},
        {"off the right edge", {1004, 120}, 902, 500, kDesktop, {378, 120}},
        {"off the bottom edge", {10, 600}, 560, 478, kDesktop, {10, 292}},
        {"off both", {1100, 700}, 300, 200, kDesktop, {980, 570}},
        {"left of and above the area", {-50, -20}, 300, 200, kDesktop, {0, 0}},
        {"wider than the area", {200, 100}, 1500, 300, kDesktop, {0, 100}},
        {"taller than the area", {300, 50}, 200, 900, kDesktop, {300, 0}},
        {"larger both ways", {400, 400}, 2000, 1000, kDesktop, {0, 0}},
        {"second monitor: fits at a negative origin", {-1800, -200}, 400, 300, kSecond, {-1800, -200}},
        {"second monitor: off its right edge into the first", {-200, 100}, 400, 300, kSecond, {-400, 100}},
        {"second monitor: above its top", {-1000, -400}, 400, 300, kSecond, {-1000, -300}},
        {"second monitor: off its bottom", {-1000, 700}, 400, 300, kSecond, {-1000, 480}},
        {"second monitor: larger than it", {-1500, 0}, 2500, 1200, kSecond, {-1920, -300}},
        {"negative size is placed as a point", {1300, 900}, -5, -5, kDesktop, {1280, 770}},
    };
    for (const PlacementCase& c : cases) {
        const ScreenPoint at = KeepInside(c.wanted, c.width, c.height, c.area);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
        if (c.width > 0 && c.width <= c.area.Width() && c.height > 0 && c.height <= c.area.Height()) {
            EXPECT_TRUE(Contains(c.area, RectAt(at, c.width, c.height))) << c.what;
        }
    }
}

// The 1280 x 800 desktop with the main window at its top, the voice edit dialog below it and
// that dialog's PLAY button, as the program lays them out there.
constexpr ScreenRect kWholeDesktop{0, 0, 1280, 800};
constexpr ScreenRect kVoice{0, 308, 1004, 730};
constexpr ScreenRect kPlay{929, 568, 982, 589};

struct NearCase {
    const char* what;
    ScreenPoint wanted;
    int width, height;
    ScreenRect keepClear;
    ScreenPoint expected;
};

TEST(WindowPlacement, AWindowThatDoesNotFitCoversTheLeastOfItsAnchorAndNeverThePartKeptClear) {
    const NearCase cases[] = {
        // Where the window fits, the asked place stays, over the anchor or not.
        {"fits right of a small anchor", {1004, 308}, 200, 300, kPlay, {1004, 308}},
        {"fits over the anchor", {100, 400}, 300, 200, kPlay, {100, 400}},
        // The envelope editor: nowhere clear of the dialog; it keeps PLAY uncovered and takes
        // the top, where it covers the least of the dialog, as near to the right as that allows.
        {"envelope editor", {1004, 308}, 902, 616, kPlay, {27, 0}},
        {"envelope editor, nothing kept clear", {1004, 308}, 902, 616, ScreenRect{}, {378, 0}},
        // The biquad dialog, asked right of the dialog with its bottom level: above PLAY, in the
        // top right corner.
        {"biquad dialog", {1004, 330}, 560, 400, kPlay, {720, 0}},
        // Asked below the dialog: the wave shaping editor goes where it covers only a corner.
        {"wave shaping editor", {0, 730}, 330, 360, kPlay, {950, 0}},
        // The metallic dialog fits wholly above the dialog: the nearest of the clear places.
        {"metallic dialog", {0, 730}, 264, 180, kPlay, {0, 128}},
        // Larger than the area: its top-left corner, whatever it covers.
        {"larger than the area", {1004, 308}, 1400, 900, kPlay, {0, 0}},
    };
    for (const NearCase& c : cases) {
        const ScreenPoint at = PlaceNear(c.wanted, c.width, c.height, kWholeDesktop, kVoice, c.keepClear);
        EXPECT_EQ(at.x, c.expected.x) << c.what;
        EXPECT_EQ(at.y, c.expected.y) << c.what;
        const ScreenRect placed = RectAt(at, c.width, c.height);
        if (c.width <= kWholeDesktop.Width() && c.height <= kWholeDesktop.Height()) {
            EXPECT_TRUE(Contains(kWholeDesktop, placed)) << c.what;
            EXPECT_EQ(OverlapArea(placed, c.keepClear), 0) << c.what;
        }
    }
}

TEST(WindowPlacement, OverlapAreaCountsOnlyWhatBothRectanglesHold) {
    struct {
        ScreenRect a, b;
        long long area;
    } const cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 25},      {{0, 0, 10, 10}, {10, 0, 20, 10}, 0},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, 4},         {{-10, -10, 0, 0}, {-5, -5, 5, 5}, 25},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, 0},     {{0, 0, 100000, 100000}, {0, 0, 100000, 100000}, 10000000000LL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OverlapArea(c.a, c.b), c.area);
        EXPECT_EQ(OverlapArea(c.b, c.a), c.area);
    }
}

TEST(WindowPlacement, EditorPlacesAreBesideOrBelowTheirAnchor) {
    const ScreenRect voice{40, 300, 740, 760};
    const ScreenPoint right = RightOf(voice), below = Below(voice);
    EXPECT_EQ(right.x, 740);
    EXPECT_EQ(right.y, 300);
    EXPECT_EQ(below.x, 40);
    EXPECT_EQ(below.y, 760);
    struct {
        int height, top;
    } const aligned[] = {{200, 560}, {460, 300}, {600, 300}};
    for (const auto& a : aligned) {
        const ScreenPoint at = RightOfBottomAligned(voice, a.height);
        EXPECT_EQ(at.x, 740) << a.height;
        EXPECT_EQ(at.y, a.top) << a.height;
    }
}

TEST(WindowPlacement, ContainsNeedsEveryEdgeInside) {
    struct {
        ScreenRect inner;
        bool inside;
    } const cases[] = {
        {{0, 0, 1280, 770}, true}, {{10, 10, 20, 20}, true},    {{-1, 0, 100, 100}, false},
        {{0, -1, 100, 100}, false}, {{0, 0, 1281, 100}, false}, {{0, 0, 100, 771}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Contains(kDesktop, c.inner), c.inside) << c.inner.left << "," << c.inner.top << ","
                                                          << c.inner.right << "," << c.inner.bottom;
}

}  // namespace
