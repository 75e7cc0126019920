/*
 * Feeds one CaptureStats a sequence of sample blocks and checks its running totals, which build up
 * over the whole test, so the order of the calls matters.
 */
#include "testsupport/CaptureStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(CaptureStats, SilenceAndSoundPassWhileNonFiniteAndFrozenSamplesShow) {
    CaptureStats stats;
    std::vector<float> block(4800, 0.0f);  // Wine's silence between notes
    stats.Feed(block.data(), block.size());
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = 0.5f * static_cast<float>(std::sin(0.05 * i));
    stats.Feed(block.data(), block.size());
    EXPECT_EQ(stats.NonFinite(), 0u);
    // The 4800 equal zeros fed first must not count as stuck; two equal neighbours can still occur
    // around a sine crest.
    EXPECT_LE(stats.LongestStuckRun(), 2u);
    EXPECT_NEAR(stats.Peak(), 0.5, 1e-3);

    const float broken[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.25f};
    stats.Feed(broken, 3);
    EXPECT_EQ(stats.NonFinite(), 2u);

    std::vector<float> frozen(1000, 0.125f);  // fed in two pieces: the run carries over
    stats.Feed(frozen.data(), 400);
    stats.Feed(frozen.data() + 400, 600);
    EXPECT_EQ(stats.LongestStuckRun(), 1000u);
    // Non-finite samples count here too: 9600 + 3 + 1000 = 10603.
    EXPECT_EQ(stats.Samples(), 2u * 4800u + 3u + 1000u);
}

}  // namespace
