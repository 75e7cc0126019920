/*
 * Checks how a shaping curve becomes the lookup table that WaveShaper reads for each sample. Curve
 * points between -1 and 1 are mapped to pixels of a canvas, a spline is laid through the pixels,
 * and Build turns it into 101 table entries that Process looks up. The canvas size is therefore
 * part of the result, and the size given to Build must be the one the pixels were made for. The
 * last test starts from control point lists instead and compares tables built through a cache with
 * tables built without one.
 */
#include "engine/WaveShaper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<PixelPoint> Pixels(std::initializer_list<std::pair<double, double>> xy, int w = 265,
                               int h = 265) {
    std::vector<PixelPoint> points;
    for (auto [x, y] : xy) points.push_back(WaveShaper::PixelOf(x, y, w, h));
    return points;
}

TEST(WaveShaperTest, IdentityCurveGivesAnIdentityTable) {
    WaveShaper shaper;
    shaper.Build(Pixels({{-1, -1}, {1, 1}}), 265, 265);
    // Entry j belongs to the input -1 + 0.02 j, so entry 50 is the input 0 and entry 100 the input
    // 1.
    for (int j = 0; j < 100; ++j) EXPECT_NEAR(shaper.m_table[j], -1 + 0.02 * j, 1e-5) << j;
    EXPECT_EQ(shaper.m_table[100], 1.0);
    EXPECT_NEAR(shaper.Process(0.3), 0.3, 1e-5);
    // This input falls at position 14.5, halfway between the entries for -0.72 and -0.70, so the
    // match needs interpolation; the nearest entry would be off by 0.01.
    EXPECT_NEAR(shaper.Process(-0.71), -0.71, 1e-5);
    // Inputs beyond the range take the end entries, and NaN gives silence instead of an index
    // outside the table.
    EXPECT_EQ(shaper.Process(1.5), 1.0);
    EXPECT_EQ(shaper.Process(-1.5), -1.0);
    EXPECT_EQ(shaper.Process(std::nan("")), 0.0);
}

TEST(WaveShaperTest, ValueJustBelowOneIsStoredAsOne) {
    WaveShaper shaper;
    // On a canvas a million pixels high, pixel row 1 is 1 - 2e-6.
    shaper.Build({{0, 1}, {1000, 1}}, 1000, 1000000);
    for (int j = 0; j <= 100; ++j) EXPECT_EQ(shaper.m_table[j], 1.0) << j;
    shaper.Build({{0, 20}, {1000, 20}}, 1000, 1000000);  // 1 - 4e-5 is kept
    EXPECT_DOUBLE_EQ(shaper.m_table[50], 1.0 - 4e-5);
}

TEST(WaveShaperTest, CurveNotSpanningTheRangeHoldsItsEndValues) {
    WaveShaper shaper;
    // On a canvas of 200 pixels the values ±0.5 fall on whole pixels, so rounding to pixels does
    // not disturb the tight tolerance.
    shaper.Build(Pixels({{-0.5, -0.5}, {0.5, 0.5}}, 200, 200), 200, 200);
    for (int j = 0; j < 100; ++j) {
        const double x = -1 + 0.02 * j;
        const double expected = x <= -0.5 ? -0.5 : x >= 0.5 ? 0.5 : x;
        EXPECT_NEAR(shaper.m_table[j], expected, 1e-5) << j;
    }
    // The last entry is 1 even though this curve ends at 0.5; only the entries before it hold the
    // end value.
    EXPECT_EQ(shaper.m_table[100], 1.0);
}

// A repeated point must not change a single bit of the curve, hence the exact comparison. Two
// equal points count as one, which is too few for a spline, so the function returns false.
TEST(WaveShaperTest, CoincidentNeighboursAreIgnored) {
    ShaperCurve with, without;
    ASSERT_TRUE(ComputeShapingSpline({{0, 200}, {80, 60}, {80, 60}, {200, 0}}, with));
    ASSERT_TRUE(ComputeShapingSpline({{0, 200}, {80, 60}, {200, 0}}, without));
    for (int k = 0; k < kShaperCurveSamples; ++k) {
        EXPECT_EQ(with[k].x, without[k].x);
        EXPECT_EQ(with[k].y, without[k].y);
    }
    ShaperCurve untouched{};
    EXPECT_FALSE(ComputeShapingSpline({{5, 5}, {5, 5}}, untouched));
}

TEST(WaveShaperTest, SplinePassesThroughItsPointsAndIsSmooth) {
    ShaperCurve curve;
    ASSERT_TRUE(ComputeShapingSpline({{0, 265}, {60, 100}, {200, 160}, {265, 0}}, curve));
    EXPECT_NEAR(curve[0].x, 0.0f, 1e-4);
    EXPECT_NEAR(curve[0].y, 265.0f, 1e-4);
    EXPECT_NEAR(curve[99].x, 265.0f, 1e-2);
    EXPECT_NEAR(curve[99].y, 0.0f, 1e-2);
    for (int k = 1; k < kShaperCurveSamples; ++k) {
        const float dx = curve[k].x - curve[k - 1].x, dy = curve[k].y - curve[k - 1].y;
        // The straight lines between the points add up to about 500 pixels, or some 5 per step
        // from sample 0 to 99, so 20 leaves room for uneven spacing but not for a gap.
        EXPECT_LT(std::sqrt(dx * dx + dy * dy), 20.0f) << k;  // no jumps
    }
}

// With one point Build returns without writing, so the table keeps its initial zeros, and even the
// last entry is not set to 1.
TEST(WaveShaperTest, FewerThanTwoPointsLeaveTheTableAlone) {
    WaveShaper shaper;
    shaper.Build(Pixels({{0.2, 0.7}}), 265, 265);
    for (double v : shaper.m_table) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(shaper.Process(0.5), 0.0);
}

// The first case has coordinates whose difference, 2^31, does not fit in an int. The second runs
// back and forth on one vertical line, and the third leaves the canvas and turns back in x.
TEST(WaveShaperTest, HostileCurvesGiveFiniteTables) {
    const std::vector<std::vector<PixelPoint>> cases = {
        {{1 << 30, -(1 << 30)}, {-(1 << 30), 1 << 30}, {0, 0}},
        {{100, 100}, {100, 101}, {100, 100}, {100, 101}},
        {{300, 0}, {-50, 300}, {400, -7}},
    };
    for (const auto& points : cases) {
        WaveShaper shaper;
        shaper.Build(points, 265, 265);
        for (double v : shaper.m_table) ASSERT_TRUE(std::isfinite(v));
    }
    // PixelOf limits huge values to 2^30 and maps NaN to 0, so the conversion to int is defined
    // for both.
    EXPECT_EQ(WaveShaper::PixelOf(1e300, std::nan(""), 265, 265).x, 1 << 30);
    EXPECT_EQ(WaveShaper::PixelOf(1e300, std::nan(""), 265, 265).y, 0);
}

TEST(WaveShaperTest, CanvasSizeIgnoresACollapsedWindow) {
    ShaperCanvasSize size;
    EXPECT_EQ(size.Width(), 265);
    size.Publish(300, 200);
    size.Publish(0, 0);
    // One side that is too small rejects the pair as a whole: the usable height of 500 is not
    // taken over either.
    size.Publish(1, 500);
    EXPECT_EQ(size.Width(), 300);
    EXPECT_EQ(size.Height(), 200);
}

}  // namespace

namespace {

ControlPointList Curve(std::initializer_list<std::pair<double, double>> xy) {
    ControlPointList list;
    for (auto [x, y] : xy) {
        auto point = std::make_shared<ControlPoint>();
        point->m_x = x;
        point->m_y = y;
        list.AppendPoint(point);
    }
    return list;
}

// The reference for the cache test: the same Build call with no cache, in a new shaper.
WaveShaper::Table Uncached(const ControlPointList& list, int w, int h) {
    WaveShaper shaper;
    shaper.Build(list, w, h);
    return shaper.m_table;
}

// A note of an unchanged curve copies the table of the note before; any change of the points or
// the canvas, or another slot or partial, computes it again, and a curve that makes no table
// leaves nothing behind for the next note.
TEST(WaveShaperTest, TheCacheGivesWhatBuildingWouldForEveryCurve) {
    ShaperTableCache cache;
    const ControlPointList s = Curve({{-1, -1}, {-0.4, -0.9}, {0.4, 0.9}, {1, 1}});
    const ControlPointList moved = Curve({{-1, -1}, {-0.4, -0.2}, {0.4, 0.9}, {1, 1}});
    const ControlPointList lone = Curve({{0.2, 0.7}});
    // The order of the rows matters, as each meets what earlier ones left in the cache. Row 2
    // repeats row 1 and can reuse its table; row 3 moves one point but keeps the count, and row 4
    // returns to the first curve. Row 8 makes no table, so it must not receive the one cached for
    // slot 3, partial 5, and row 9 must still get a correct one. The last row has indices that
    // belong to no slot or partial, and must get its table all the same.
    const struct {
        const ControlPointList* list;
        int w, h, instrument, partial;
    } notes[] = {
        {&s, 265, 265, 3, 5},     {&s, 265, 265, 3, 5},     {&moved, 265, 265, 3, 5}, {&s, 265, 265, 3, 5},
        {&s, 300, 200, 3, 5},     {&moved, 265, 265, 3, 6}, {&s, 265, 265, 4, 5},     {&lone, 265, 265, 3, 5},
        {&s, 265, 265, 3, 5},     {&s, 265, 265, 16, 0},    {&s, 265, 265, -1, 9},
    };
    for (size_t i = 0; i < std::size(notes); ++i) {
        // A new shaper for each note starts with zeros, so a table left from the previous note
        // cannot hide a wrong result.
        WaveShaper shaper;
        shaper.Build(*notes[i].list, notes[i].w, notes[i].h, &cache, notes[i].instrument, notes[i].partial);
        EXPECT_EQ(shaper.m_table, Uncached(*notes[i].list, notes[i].w, notes[i].h)) << "note " << i;
    }
}

}  // namespace
