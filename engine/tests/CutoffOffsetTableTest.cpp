/*
 * Checks the rows of 128 velocity entries that CutoffOffsetTable keeps for a slot and a partial.
 * BuildCutoffRow fills one row from an offset and a depth, and Entry reads it back; a row that was
 * not built reads 0. ExpectedEntry works out the same entries on its own, so the two can be
 * compared exactly. The last case goes through KitMixer::RefreshInstrument and shows that it
 * writes to the table of its own engine.
 */
#include "engine/CutoffOffsetTable.h"
#include "engine/Engine.h"
#include "model/VoiceParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// The row computed as written in single and double precision.
float ExpectedEntry(double offset, double depth, int v) {
    const float o = static_cast<float>(offset);
    const float d = static_cast<float>(depth);
    if (v <= 80) return o;
    // A logarithm needs a positive value, so an offset of 0 or below starts the rise from 0.00001,
    // although velocities up to 80 still return the offset itself.
    const double c = o > 0.0f ? double(o) : 0.00001;
    // The depth moves the top value from c to 7000 on a logarithmic scale: offset 100 gives 100 at
    // depth 0, about 837 at 0.5 and 7000 at 1.
    const float g = static_cast<float>(std::pow(10.0, std::log10(c) + (std::log10(7000.0) - std::log10(c)) * d));
    const double low = std::log10(c);
    const double high = std::log10(g > 0.0f ? double(g) : 0.00001);
    // The rise spans the 47 steps from velocity 80 to 127.
    const double s = (high - low) / 47.0;
    return static_cast<float>(std::min(7000.0, std::pow(10.0, low - 80.0 * s + s * v)));
}

TEST(CutoffOffsetTable, RowsForTheDocumentedCases) {
    auto table = std::make_unique<CutoffOffsetTable>();
    table->BuildCutoffRow(3, 5, 100.0, 0.0);
    for (int v = 0; v < 128; ++v) EXPECT_FLOAT_EQ(table->Entry(3, 5, v), 100.0f) << v;

    table->BuildCutoffRow(3, 5, 100.0, 1.0);
    for (int v = 0; v <= 80; ++v) EXPECT_EQ(table->Entry(3, 5, v), 100.0f);
    EXPECT_NEAR(table->Entry(3, 5, 127), 7000.0f, 0.01);
    EXPECT_GT(table->Entry(3, 5, 81), 100.0f);
    for (int v = 82; v < 128; ++v) EXPECT_GT(table->Entry(3, 5, v), table->Entry(3, 5, v - 1));
    // Exponential rise: equal ratios per velocity step.
    EXPECT_NEAR(table->Entry(3, 5, 100) / table->Entry(3, 5, 99), table->Entry(3, 5, 120) / table->Entry(3, 5, 119), 1e-5);

    table->BuildCutoffRow(0, 0, 0.0, 0.5);
    for (int v = 0; v <= 80; ++v) EXPECT_EQ(table->Entry(0, 0, v), 0.0f);
    EXPECT_EQ(table->Entry(1, 0, 0), 0.0f);  // other rows untouched
}

TEST(CutoffOffsetTable, VectorsMatchTheSinglePrecisionRule) {
    auto table = std::make_unique<CutoffOffsetTable>();
    struct Case {
        double offset, depth;
    };
    for (const Case& c : {Case{100, 0}, Case{100, 1}, Case{0, 0.5}, Case{7000, 1}, Case{250.3, 0.37},
                          Case{9000, 0.5}, Case{-20, 0.8}}) {
        table->BuildCutoffRow(15, 7, c.offset, c.depth);
        // Exact equality holds only if both sides narrow to float at the same places.
        for (int v = 0; v < 128; ++v)
            ASSERT_EQ(table->Entry(15, 7, v), ExpectedEntry(c.offset, c.depth, v)) << c.offset << " " << c.depth << " " << v;
    }
    // Offsets above 7000 are kept up to velocity 80 and capped above it.
    table->BuildCutoffRow(15, 7, 9000.0, 0.0);
    EXPECT_EQ(table->Entry(15, 7, 80), 9000.0f);
    EXPECT_EQ(table->Entry(15, 7, 81), 7000.0f);
}

TEST(CutoffOffsetTable, OutOfRangeSlotsAndVelocitiesAreHarmless) {
    auto table = std::make_unique<CutoffOffsetTable>();
    table->BuildCutoffRow(2, 1, 100.0, 1.0);
    table->BuildCutoffRow(16, 0, 500.0, 0.0);
    table->BuildCutoffRow(-1, 0, 500.0, 0.0);
    table->BuildCutoffRow(0, 8, 500.0, 0.0);
    EXPECT_EQ(table->Entry(16, 0, 0), 0.0f);
    EXPECT_EQ(table->Entry(0, -1, 0), 0.0f);
    // Velocities are limited to 0..127, whereas a slot or partial outside the table reads 0.
    EXPECT_EQ(table->Entry(2, 1, 200), table->Entry(2, 1, 127));
    EXPECT_EQ(table->Entry(2, 1, -4), table->Entry(2, 1, 0));
}

TEST(CutoffOffsetTable, HostileValuesGiveFiniteEntries) {
    auto table = std::make_unique<CutoffOffsetTable>();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // As floats, 1e300 is beyond the range and 1e-300 becomes 0, so both ends are covered.
    for (double offset : {nan, inf, -inf, 1e300, -1e300, 1e-300})
        for (double depth : {nan, inf, -inf, 1e300, -1e300, 50.0, -50.0, 0.5}) {
            table->BuildCutoffRow(4, 4, offset, depth);
            for (int v = 0; v < 128; ++v) ASSERT_TRUE(std::isfinite(table->Entry(4, 4, v))) << offset << " " << depth << " " << v;
        }
}

// An instrument refreshed in one engine changes the rows that engine's notes read, and only those.
TEST(CutoffOffsetTable, EachEngineRefreshesItsOwnTable) {
    auto first = std::make_unique<Engine>();
    auto second = std::make_unique<Engine>();
    VoiceParam voice;
    for (int k = 0; k < kPartialCount; ++k) voice.Partial(k)->m_vcfParam.m_offsetFreq = 321.0 + k;
    first->Mixer().RefreshInstrument(voice, 9);
    for (int k = 0; k < kPartialCount; ++k) {
        // Velocity 64 lies in the flat part, so the entry is the offset whatever the depth.
        EXPECT_EQ(first->CutoffTable().Entry(9, k, 64), static_cast<float>(321.0 + k));
        EXPECT_EQ(second->CutoffTable().Entry(9, k, 64), 0.0f);
    }
}

}  // namespace
