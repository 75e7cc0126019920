/*
 * Sets up a bank of summed square waves and checks its increments, phases and output. Parameters
 * go in through SetUp, or through SetUpWithPhases when the test supplies the phase words, and the
 * tests then read the square array directly or call Next for samples. Increments are in cycles per
 * sample, that is, frequency divided by 44100. Next passes the sum through a DC blocker that keeps
 * state from call to call.
 */
#include "engine/MetallicOscillator.h"

#include "model/VoiceParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kRate = 44100.0;

MetallicParam Bank(int32_t num, double low, double high, double duty, bool fixedSet = false) {
    MetallicParam param;
    param.m_num = num;
    param.m_freqencyL = low;
    param.m_freqencyH = high;
    param.m_duty = duty;
    param.m_bVandraSet = fixedSet;
    return param;
}

TEST(MetallicOscillator, FixedSetIgnoresCountAndFrequenciesButKeepsTheDuty) {
    // The count of 20 and the range 50 to 9000 match nothing in the fixed set, so if either were
    // used, the count of 6 or the increments below would fail.
    const MetallicParam param = Bank(20, 50.0, 9000.0, 0.3, true);
    MetallicOscillator osc;
    osc.SetUp(&param);
    ASSERT_EQ(osc.m_count, 6);
    const double expected[6] = {497.239, 539.395, 734.0, 803.678, 893.361, 1257.0};
    for (int k = 0; k < 6; ++k) {
        EXPECT_DOUBLE_EQ(osc.m_squares[k].m_increment, expected[k] / kRate);
        EXPECT_EQ(osc.m_squares[k].m_phase, 0.0);
    }
    EXPECT_EQ(osc.m_duty, 0.3);
    // All six squares start high (phase 0 < duty): the first input is 0.6 and passes the blocker.
    EXPECT_DOUBLE_EQ(osc.Next(), 0.6);
}

TEST(MetallicOscillator, SpreadIsLogarithmicFromLowToHighWithRandomPhases) {
    const MetallicParam param = Bank(6, 400.0, 1202.0, 0.5);
    MetallicOscillator osc;
    osc.SetUp(&param);
    ASSERT_EQ(osc.m_count, 6);
    for (int k = 0; k < 6; ++k) {
        // Neighbours differ by a constant ratio: 1202 / 400 = 3.005 is spread over five steps, so
        // k = 0 gives 400 Hz, k = 1 about 498.5 Hz and k = 5 the full 1202 Hz.
        EXPECT_NEAR(osc.m_squares[k].m_increment * kRate, 400.0 * std::pow(3.005, k / 5.0), 1e-9);
        EXPECT_GE(osc.m_squares[k].m_phase, 0.0);
        EXPECT_LE(osc.m_squares[k].m_phase, 1.0);
    }
    MetallicOscillator other;
    other.SetUp(&param);
    int samePhases = 0;
    for (int k = 0; k < 6; ++k) samePhases += other.m_squares[k].m_phase == osc.m_squares[k].m_phase;
    EXPECT_LT(samePhases, 6);
}

TEST(MetallicOscillator, PhaseWordsMapToTheCycle) {
    MetallicParam param;
    param.m_num = 3;
    const uint32_t words[3] = {0, 0x80000000U, 0xFFFFFFFFU};
    MetallicOscillator osc;
    // The divisor is 2^32 - 1, not 2^32, so the largest word lands on exactly 1.0 and 0x80000000
    // about 1e-10 above 0.5.
    osc.SetUpWithPhases(&param, words);
    EXPECT_EQ(osc.m_squares[0].m_phase, 0.0);
    EXPECT_NEAR(osc.m_squares[1].m_phase, 0.5, 1e-9);
    EXPECT_EQ(osc.m_squares[2].m_phase, 1.0);
}

TEST(MetallicOscillator, SingleSquarePlaysTheLowFrequency) {
    MetallicParam param;
    param.m_num = 1;
    param.m_freqencyL = 441.0;
    MetallicOscillator osc;
    osc.SetUp(&param);
    ASSERT_EQ(osc.m_count, 1);
    // 441 / 44100 = 0.01. One square leaves zero steps to spread over, where k / (num - 1) would
    // be 0 / 0, so it takes the low frequency and phase 0.
    EXPECT_DOUBLE_EQ(osc.m_squares[0].m_increment, 0.01);
    EXPECT_EQ(osc.m_squares[0].m_phase, 0.0);
}

TEST(MetallicOscillator, ZeroDutyGivesOneStepThatTheBlockerLetsDecay) {
    MetallicParam param;
    param.m_bVandraSet = true;
    param.m_duty = 0.0;
    MetallicOscillator osc;
    osc.SetUp(&param);
    double previous = osc.Next();
    EXPECT_DOUBLE_EQ(previous, -0.6);
    for (int i = 1; i < 2000; ++i) {
        const double out = osc.Next();
        // With zero duty the sum stays at -0.6, so after the first sample the blocker sees no
        // change and its output shrinks by the pole factor per call.
        ASSERT_DOUBLE_EQ(out, MetallicOscillator::kDcPole * previous);
        previous = out;
    }
    EXPECT_GT(previous, -0.6 * 1e-11);
}

TEST(MetallicOscillator, NoSquaresGiveSilence) {
    MetallicParam param;
    MetallicOscillator osc;
    for (int32_t num : {0, -3}) {
        param.m_num = num;
        osc.SetUp(&param);
        EXPECT_EQ(osc.m_count, 0);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(osc.Next(), 0.0);
    }
    osc.SetUp(nullptr);
    EXPECT_EQ(osc.Next(), 0.0);
}

TEST(MetallicOscillator, HostileParametersStayBoundedAndFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        int32_t num;
        double low, high, duty;
    };
    for (const Case& c : {Case{1000000000, 0.0, 1e6, 0.5}, Case{1000000, -5.0, -9.0, 2.0},
                          Case{40, nan, inf, nan}, Case{2, 1e300, 1e-300, -1.0}, Case{7, 44100.0, 88200.0, 0.5}}) {
        const MetallicParam param = Bank(c.num, c.low, c.high, c.duty);
        MetallicOscillator osc;
        osc.SetUp(&param);
        ASSERT_LE(osc.m_count, MetallicOscillator::kMaxSquares);
        for (int k = 0; k < osc.m_count; ++k) {
            // The limits are 1 Hz and half the sample rate, and they hold for NaN, infinite,
            // negative and reversed ranges too: 44100 Hz would be an increment of 1.0 and is held
            // to 0.5.
            ASSERT_GE(osc.m_squares[k].m_increment, 1.0 / kRate);
            ASSERT_LE(osc.m_squares[k].m_increment, 0.5);
        }
        for (int i = 0; i < 5000; ++i) {
            const double out = osc.Next();
            ASSERT_TRUE(std::isfinite(out));
            ASSERT_LE(std::fabs(out), 10.0);
        }
        for (int k = 0; k < osc.m_count; ++k) ASSERT_LE(osc.m_squares[k].m_phase, 1.0);
    }
}

}  // namespace
