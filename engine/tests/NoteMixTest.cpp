#include "engine/NoteMix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kPi = 3.14159265358979323846;

TEST(NoteMix, SixteenBitConversionTruncatesAndClips) {
    // The scale is 32767 with truncation toward zero: 0.5 becomes 16383.5 and then 16383, and -0.5
    // becomes -16383. Infinity yields 0, not a clipped full-scale value.
    const struct { double in; int out; } cases[] = {
        {1.5, 32767}, {-1.5, -32767}, {0.5, 16383}, {-0.5, -16383}, {1.0, 32767}, {-1.0, -32767},
        {0.99999, 32766}, {0.0, 0}, {kNaN, 0}, {INFINITY, 0}, {-INFINITY, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ToPcm16(c.in), c.out) << c.in;
}

// The float a host gets keeps the 16-bit frame of the double mix, one float step from the
// nearest float at most, also just beside the 16-bit steps where plain rounding crosses them.
TEST(NoteMix, FloatKeepingTheSixteenBitFrame) {
    std::vector<double> values = {0.0, 1.0, -1.0, 1.5, -2.0, 1e-9, -1e-9, 0.5, 16383.0 / 32767};
    for (int k = -32767; k <= 32767; k += 97)
        for (double nudge : {-3e-12, -1e-13, 0.0, 1e-13, 3e-12}) values.push_back(k / 32767.0 + nudge);
    int crossed = 0;
    for (double x : values) {
        const float f = Pcm16KeepingFloat(x);
        EXPECT_EQ(ToPcm16(f), ToPcm16(x)) << x;
        const float nearest = static_cast<float>(x);
        crossed += f != nearest;
        EXPECT_TRUE(f == nearest || f == std::nextafter(nearest, 2.0f) || f == std::nextafter(nearest, -2.0f)) << x;
    }
    EXPECT_GT(crossed, 0);  // the table holds values where the nearest float crosses a step
    EXPECT_EQ(Pcm16KeepingFloat(kNaN), 0.0f);
    EXPECT_EQ(Pcm16KeepingFloat(INFINITY), 0.0f);
    EXPECT_EQ(Pcm16KeepingFloat(3.0), 3.0f);  // not limited: the host may want more than full scale
}

TEST(NoteMix, VelocityGainIsTheSquaredVelocity) {
    EXPECT_EQ(VelocityGain[0], 0.0);
    EXPECT_EQ(VelocityGain[127], 1.0);
    EXPECT_DOUBLE_EQ(VelocityGain[64], (64.0 / 127.0) * (64.0 / 127.0));
}

TEST(NoteMix, PanGainsFollowVoicePanAndInstrumentPan) {
    const double c = std::cos(kPi / 4), s = std::sin(kPi / 4);
    // The instrument pan moves part of one channel into the other. At 0.25, half way from centre
    // to left, half of the right gain crosses over: left 0.707 + 0.354 = 1.061, right 0.354.
    const struct { double voicePan, instrumentPan, left, right; } cases[] = {
        {0.5, 0.5, c, s},
        {0.5, 0.0, c + s, 0.0},
        {0.5, 1.0, 0.0, c + s},
        {0.5, 0.25, c + s * 0.5, s * 0.5},
        {0.5, 0.75, c * 0.5, s + c * 0.5},
        {0.0, 0.5, 1.0, 0.0},
        {1.0, 0.5, std::cos(kPi / 2), 1.0},
        {0.257, 0.5, std::cos(25 * kPi / 200), std::sin(25 * kPi / 200)},  // floor(25.7)
        // Outside values are limited to the tables and to 0..1; NaN sits in the centre.
        {1.5, 0.5, std::cos(kPi / 2), 1.0},
        {-0.2, 0.5, 1.0, 0.0},
        {kNaN, 0.5, c, s},
        {0.5, 2.0, 0.0, c + s},
        {0.5, -3.0, c + s, 0.0},
        {0.5, kNaN, c, s},
    };
    for (const auto& k : cases) {
        const StereoGain gain = PanGains(k.voicePan, k.instrumentPan);
        EXPECT_NEAR(gain.m_left, k.left, 1e-15) << k.voicePan << " / " << k.instrumentPan;
        EXPECT_NEAR(gain.m_right, k.right, 1e-15) << k.voicePan << " / " << k.instrumentPan;
    }
    EXPECT_EQ(PanIndex(0.999), 99);
    EXPECT_EQ(PanIndex(1e300), 100);
    EXPECT_EQ(PanIndex(-INFINITY), 0);
}

TEST(NoteMix, PartialsCombineByTheAmplitudeModulationSource) {
    // Partial k holds k + 1 in frame 0 and -(k + 1) / 10 in frame 1.
    std::vector<std::vector<double>> blocks(8);
    std::array<const double*, 8> p;
    for (int k = 0; k < 8; ++k) {
        blocks[k] = {k + 1.0, -(k + 1.0) / 10};
        p[k] = blocks[k].data();
    }
    // The source is a zero-based index, and 0 means plain summing. A modulator drops out of the
    // sum: source 1 with offset -2.0 scales partial 1 by 2 - 2 = 0 and leaves 3 + 4 + 5 + 6 + 7 +
    // 8 = 33.
    const struct { int source; double offset; double frame0; double frame1; } cases[] = {
        {0, 0.5, 36.0, -3.6},
        // (P3 + 0.5) * P1 + P2 + P4 + P5 + P6 + P7 + P8
        {2, 0.5, 3.5 * 1 + 2 + 4 + 5 + 6 + 7 + 8, 0.2 * -0.1 - 0.2 - 0.4 - 0.5 - 0.6 - 0.7 - 0.8},
        {7, 0.0, 8.0 * 1 + 2 + 3 + 4 + 5 + 6 + 7, 0.08 - 0.2 - 0.3 - 0.4 - 0.5 - 0.6 - 0.7},
        {1, -2.0, 0.0 * 1 + 3 + 4 + 5 + 6 + 7 + 8, -2.2 * -0.1 - 0.3 - 0.4 - 0.5 - 0.6 - 0.7 - 0.8},
        {8, 0.5, 0.0, 0.0},
        {-1, 0.5, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // The 99.0 shows that an invalid source has silence written out, not the output left
        // untouched.
        double out[2] = {99.0, 99.0};
        CombinePartials(p, 2, c.source, c.offset, out);
        EXPECT_NEAR(out[0], c.frame0, 1e-12) << "source " << c.source;
        EXPECT_NEAR(out[1], c.frame1, 1e-12) << "source " << c.source;
    }
}

}  // namespace
