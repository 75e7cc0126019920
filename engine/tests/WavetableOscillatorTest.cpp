/*
 * Checks WavetableOscillator at 44100 samples a second: where each waveform starts, the shape it
 * gives, how its frequency ramps and how its phase wraps. Every test calls SetUp before it takes
 * samples with Next, then compares them with an expected wave or table, or reads the phase and
 * increment members. SetUp and SetFrequency set a target that the increment reaches over 16 calls
 * of Next, which is why the frequency tests count in sixteens.
 */
#include "engine/WavetableOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<double> Render(WavetableOscillator& osc, int samples, double duty = 0.5) {
    std::vector<double> out(samples);
    for (double& v : out) v = osc.Next(duty);
    return out;
}

TEST(WavetableOscillator, SineAt441HzStartsAtItsPeakAndRepeatsEvery100Samples) {
    WavetableOscillator osc(WavetableOscillator::Sine);
    osc.SetUp(441.0, 0.0, 441.0);
    const std::vector<double> out = Render(osc, 1000);
    EXPECT_NEAR(out[0], 0.999, 1e-7);
    for (int i = 0; i < 900; ++i) ASSERT_NEAR(out[i + 100], out[i], 1.6e-3) << i;  // at most one table step apart
    // One table step is 1/4096 of a cycle, so reading a stored entry instead of the exact phase
    // can be off by about 0.999 x 2 pi / 4096 = 1.53e-3.
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(out[i], 0.999 * std::cos(2.0 * std::acos(-1.0) * i / 100.0), 2e-3);
}

TEST(WavetableOscillator, StartPhasesAndTriangleShape) {
    WavetableOscillator tri(WavetableOscillator::Triangle);
    tri.SetUp(30.0, 0.0, 30.0);  // the richest level
    EXPECT_EQ(tri.m_phase, 0.25);
    EXPECT_EQ(tri.m_duty, 0.5);
    // A cycle at 30 Hz takes 44100 / 30 = 1470 samples, so the zero crossing falls between samples
    // 367 and 368.
    const std::vector<double> out = Render(tri, 1470);
    EXPECT_NEAR(out[0], 0.999, 1e-6);       // starts at its peak
    EXPECT_NEAR(out[735], -0.999, 1e-3);    // half a cycle later at its trough
    EXPECT_NEAR(out[367], 0.0, 3e-3);       // and crosses zero in between
    WavetableOscillator saw(WavetableOscillator::Saw);
    saw.SetUp(100.0, 0.0, 100.0);
    EXPECT_EQ(saw.m_phase, 0.0);
    const std::vector<double> ramp = Render(saw, 441);
    // The harmonic sum overshoots at the jump and is scaled so that this peak is 0.999, which
    // leaves the straight part near 0.85. At sample 20 the line stands at about 0.77.
    EXPECT_NEAR(ramp[20], 0.85 * (1 - 2 * 20 / 441.0), 0.05);  // falls linearly through the cycle
    EXPECT_GT(ramp[100], ramp[300]);
}

TEST(WavetableOscillator, SquarePulseLevelsFollowTheDuty) {
    struct Case {
        double duty, high, low;
    };
    // Two ramp readings a duty apart differ by 2 x 0.85 x duty until the second one wraps, then by
    // 2 x 0.85 x (1 - duty) the other way. A duty of 0.25 gives 0.425 for three quarters of the
    // cycle and -1.275 for the rest, which averages to 0.
    for (const Case& c : {Case{0.5, 0.85, -0.85}, Case{0.25, 0.43, -1.28}}) {
        WavetableOscillator sq(WavetableOscillator::Square);
        sq.SetUp(22.05, 0.0, 22.05);  // 2000 samples per cycle
        const std::vector<double> out = Render(sq, 2000, c.duty);
        EXPECT_EQ(sq.m_duty, c.duty);
        const int edge = static_cast<int>(2000 * (1.0 - c.duty));
        EXPECT_NEAR(out[edge / 2], c.high, 0.02) << c.duty;
        EXPECT_NEAR(out[(edge + 2000) / 2], c.low, 0.02) << c.duty;
        double mean = 0.0;
        for (double v : out) mean += v / out.size();
        EXPECT_NEAR(mean, 0.0, 0.01);
    }
}

TEST(WavetableOscillator, SquareIsTheSinglePrecisionDifferenceOfTwoSawReadings) {
    const WaveTableLevel& level = GetWaveTables().m_saw.m_levels[0];
    WavetableOscillator sq(WavetableOscillator::Square);
    sq.SetUp(30.0, 0.0, 30.0);
    for (int i = 0; i < 50; ++i) {
        // Next moves the phase on, so the phase must be read before the call it is compared with.
        const double phase = sq.m_phase;
        double other = phase + 0.3;
        if (other >= 1.0) other -= 1.0;
        const float expected = level.m_samples[int(4096 * phase)] - level.m_samples[int(4096 * other)];
        ASSERT_EQ(sq.Next(0.3), -double(expected));
    }
}

TEST(WavetableOscillator, DetuneActsFromTheFirstFrequencyUpdate) {
    WavetableOscillator osc(WavetableOscillator::Saw);
    osc.SetUp(220.0, 1200.0, 220.0);
    for (int i = 0; i < 16; ++i) osc.Next(0.5);
    EXPECT_DOUBLE_EQ(osc.m_increment, 220.0 / 44100.0);
    // SetUp leaves the detune out of the increment; this call brings it in. 1200 doubles the
    // frequency, so the same 220 Hz now leads to 440 Hz.
    osc.SetFrequency(220.0);
    for (int i = 0; i < 16; ++i) osc.Next(0.5);
    EXPECT_NEAR(osc.m_increment, 440.0 / 44100.0, 1e-15);  // reached at sample 32
}

TEST(WavetableOscillator, StartRampReachesF16AtSample16) {
    WavetableOscillator osc(WavetableOscillator::Sine);
    osc.SetUp(100.0, 0.0, 300.0);
    EXPECT_NEAR(osc.m_incrementStep, (300.0 - 100.0) / 44100.0 / 16.0, 1e-18);
    for (int i = 0; i < 16; ++i) osc.Next(0.5);
    EXPECT_NEAR(osc.m_increment, 300.0 / 44100.0, 1e-15);
}

TEST(WavetableOscillator, PhaseThatReachesExactlyOneWrapsToZero) {
    WavetableOscillator osc(WavetableOscillator::Saw);
    osc.SetUp(11025.0, 0.0, 11025.0);  // increment 0.25 exactly
    // Four steps of 0.25 add up to 1 without rounding, so the wrap has to include 1 itself.
    for (int i = 0; i < 4; ++i) osc.Next(0.5);
    EXPECT_EQ(osc.m_phase, 0.0);
}

// Frequencies, detunes and pulse widths that only files can hold: finite output within the
// table's range and a phase that stays inside the cycle.
TEST(WavetableOscillator, HostileValuesGiveFiniteOutputAndAPhaseInsideTheCycle) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double f0, detune, f16, update, duty;
    };
    const Case cases[] = {
        {-440.0, 0.0, -440.0, -1.0, 0.5}, {0.0, 0.0, 0.0, 0.0, 0.5},
        {440.0 * 500, 0.0, 1e7, 20000.0, 0.5}, {44100.0, 0.0, 44100.0, 20000.0, 0.5},
        {440.0, 10000.0, 440.0, 20000.0, 1.5}, {440.0, -10000.0, 440.0, 20.0, -0.5},
        {nan, nan, nan, nan, nan}, {inf, 1e300, -inf, inf, inf}, {1e300, 0.0, 1e308, 20000.0, 0.5},
    };
    for (int waveform = 0; waveform < 4; ++waveform) {
        for (const Case& c : cases) {
            WavetableOscillator osc(waveform);
            osc.SetUp(c.f0, c.detune, c.f16);
            for (int i = 0; i < 200; ++i) {
                if (i % 16 == 0) osc.SetFrequency(c.update);
                const double v = osc.Next(c.duty);
                ASSERT_TRUE(std::isfinite(v)) << waveform << " " << c.f0;
                // A square is the difference of two table readings, so it can reach nearly twice
                // 0.999.
                ASSERT_LE(std::fabs(v), 2.0);
                ASSERT_GE(osc.m_phase, 0.0);
                // A phase of 1 would index entry 4096, one past the end of the table.
                ASSERT_LT(osc.m_phase, 1.0);
            }
        }
    }
}

}  // namespace
