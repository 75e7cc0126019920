/*
 * Checks the amplitude stage mostly by running it over blocks of ones, so that the output samples
 * are the gain itself. Prepare takes the envelope points and a depth, Apply multiplies a block in
 * place while moving the envelope on, and Truncate starts the fade-out. The stage keeps its
 * position between Apply calls, so some tests stop one sample before an event and then feed a
 * single sample to trigger it.
 */
#include "engine/AmpStage.h"
#include "model/VoiceParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<double> Ones(int n) { return std::vector<double>(n, 1.0); }

TEST(AmpStageTest, FadeCurveFallsFromOneToZero) {
    EXPECT_EQ(FadeCurve[0], 1.0);
    EXPECT_EQ(FadeCurve[255], 0.0);
    // Index 51 is 51 / 255 = 0.2 of the way and gives 0.92; index 204, at 0.8, mirrors it with
    // 0.08.
    EXPECT_DOUBLE_EQ(FadeCurve[51], 1.0 - 2.0 * 0.2 * 0.2);
    EXPECT_DOUBLE_EQ(FadeCurve[204], 2.0 * 0.2 * 0.2);
    for (int k = 1; k < 256; ++k) EXPECT_LT(FadeCurve[k], FadeCurve[k - 1]);
}

TEST(AmpStageTest, GainIsDepthTimesLevelTimesLevelFactor) {
    AmpStage stage;
    stage.Prepare({{0, 0, 0.5, false}}, 2.0);
    auto block = Ones(64);
    stage.Apply(block.data(), 64, 0.25);
    // 2.0 × 0.5 × 0.25 = 0.25 has only powers of two as factors, so the comparison can be exact.
    for (double v : block) EXPECT_EQ(v, 0.25);
}

TEST(AmpStageTest, LevelRampsToEachStepTarget) {
    AmpStage stage;
    stage.Prepare({{0, 0, 1.0, false}, {44100, 0, 0.0, false}}, 1.0);
    // From level 1 to level 0 the envelope falls exponentially: 10^(-5n / 44100) after n samples,
    // which nears 0.00001 at the last point.
    const double s = -5.0 / 44100.0;
    auto block = Ones(64);
    stage.Apply(block.data(), 64, 1.0);
    // A step begins with the sample that takes the counter to 16, 32, ...: the first ramp is
    // cut one sample short, after that the level meets every target on the step's sample.
    EXPECT_EQ(block[0], 1.0);
    EXPECT_NEAR(block[15], 1.0 + 15.0 / 16.0 * (std::pow(10.0, s * 16) - 1.0), 1e-12);
    EXPECT_NEAR(block[31], std::pow(10.0, s * 32), 1e-12);
    EXPECT_NEAR(block[47], std::pow(10.0, s * 48), 1e-12);
    // Sample 39 lies halfway between the targets at 31 and 47 and must be their plain mean: the
    // gain is linear within a step, though the targets are exponential.
    EXPECT_NEAR(block[39], 0.5 * (std::pow(10.0, s * 32) + std::pow(10.0, s * 48)), 1e-12);
}

TEST(AmpStageTest, FinishesOneStepAfterTheEnvelopeReachesItsLastPoint) {
    AmpStage stage;
    stage.Prepare({{0, 0, 1.0, false}, {44100, 0, 0.0, false}}, 1.0);
    // The first step at or after 44100 comes at 44112 and the finish one step later at 44128, so
    // 44127 samples stop just short of it.
    auto block = Ones(44127);
    stage.Apply(block.data(), 44127, 1.0);
    EXPECT_FALSE(stage.IsFinished());
    EXPECT_GT(block.back(), 0.0);
    double one = 1.0;
    stage.Apply(&one, 1, 1.0);
    EXPECT_TRUE(stage.IsFinished());
    EXPECT_NEAR(one, 0.0, 1e-15);  // the last ramp ends on the end value 0
}

TEST(AmpStageTest, OnePointEnvelopeNeverFinishes) {
    AmpStage stage;
    stage.Prepare({{0, 0, 1.0, false}}, 1.0);
    auto block = Ones(8192);
    // 40 × 8192 samples are about 7.4 seconds at 44100 Hz.
    for (int i = 0; i < 40; ++i) stage.Apply(block.data(), 8192, 1.0);
    EXPECT_FALSE(stage.IsFinished());
    EXPECT_EQ(block[8191], 1.0);
}

TEST(AmpStageTest, EmptyEnvelopeIsSilentAndFinishesAtTheFirstStep) {
    AmpStage stage;
    stage.Prepare(std::vector<EnvelopePoint>{}, 1.0);
    // Fifteen samples end just before the first step, which the sixteenth one triggers.
    auto block = Ones(15);
    stage.Apply(block.data(), 15, 1.0);
    EXPECT_FALSE(stage.IsFinished());
    for (double v : block) EXPECT_EQ(v, 0.0);
    double one = 1.0;
    stage.Apply(&one, 1, 1.0);
    EXPECT_TRUE(stage.IsFinished());
}

TEST(AmpStageTest, TruncateFollowsTheFadeCurveAndThenStaysSilent) {
    AmpStage stage;
    stage.Prepare({{0, 0, 1.0, false}}, 1.0);
    auto warm = Ones(100);
    stage.Apply(warm.data(), 100, 1.0);
    stage.Truncate();
    auto block = Ones(2000);
    stage.Apply(block.data(), 2000, 1.0);
    for (int j : {0, 100, 500, 880, 1200, 1700}) {
        // The first sample after Truncate has already moved one fade step, hence j + 1.
        const double pos = (j + 1) * AmpStage::kFadeStep;
        const int k = static_cast<int>(pos);
        const double expected = FadeCurve[k] + (FadeCurve[k + 1] - FadeCurve[k]) * (pos - k);
        EXPECT_NEAR(block[j], expected, 1e-12) << j;
    }
    int firstSilent = -1;
    for (int j = 0; j < 2000; ++j)
        if (block[j] == 0.0 && firstSilent < 0) firstSilent = j;
    // Gone within 40 ms; the last sliver (at most 0.00001) is cut a few samples early.
    EXPECT_GT(firstSilent, 1745);
    EXPECT_LE(firstSilent, 1757);
    for (int j = firstSilent; j < 2000; ++j) ASSERT_EQ(block[j], 0.0);
    EXPECT_TRUE(stage.IsFinished());
    auto after = Ones(5000);
    stage.Apply(after.data(), 5000, 1.0);
    for (double v : after) ASSERT_EQ(v, 0.0);
}

TEST(AmpStageTest, ReadsDepthAndPointsFromTheEnvelopeParameter) {
    EnvParam env(0.5);
    env.m_controlPoints.AddPoint(0.0, 0.8, 0, 0);
    AmpStage stage;
    stage.Prepare(env);
    double one = 1.0;
    stage.Apply(&one, 1, 1.0);
    EXPECT_DOUBLE_EQ(one, 0.4);
}

TEST(AmpStageTest, HostileDepthAndLevelsStayFinite) {
    for (double depth : {1e300, -1e300, std::nan("")}) {
        AmpStage stage;
        // Depth times level would be 1e600, beyond the range of a double, and the points are one
        // sample apart, so nearly the whole block runs past the end.
        stage.Prepare({{0, 0, 1e300, false}, {1, 0, 1e-300, false}}, depth);
        auto block = Ones(4096);
        stage.Apply(block.data(), 4096, 1.0);
        for (double v : block) ASSERT_TRUE(std::isfinite(v)) << depth;
    }
}

}  // namespace
