/*
 * Drives an EnvelopePlayer one sample at a time and compares its target, state and point index
 * with values worked out by hand. Each test calls Prepare first, then steps to a chosen counter
 * value. The player acts on multiples of 16 samples, so the expectations sit on or just beside
 * those. Tests that release a note usually store a current value before RequestRelease, because
 * the release is scaled from that value and not from the target.
 */
#include "engine/AmpStage.h"
#include "engine/EnvelopePlayer.h"
#include "model/VoiceParam.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// The argument order differs from the field order of EnvelopePoint: value and sustain flag come
// before the release time, so that most points need only two arguments.
EnvelopePoint P(int64_t sample, double y, bool sustain = false, int64_t rel = 0) {
    return EnvelopePoint{sample, rel, y, sustain};
}

// Points with their release times filled in from the first sustain point, as the list does.
std::vector<EnvelopePoint> Marked(std::vector<EnvelopePoint> points) {
    // -1 means no sustain point yet; 0 could not serve, since a sustain point may lie at sample 0.
    // Points before the sustain point keep their release time. With sustain at 16, a point at 4426
    // gets 4410.
    int64_t sustainAt = -1;
    for (auto& p : points) {
        if (p.m_sustain && sustainAt < 0) sustainAt = p.m_sample;
        if (sustainAt >= 0) p.m_relSample = p.m_sample - sustainAt;
    }
    return points;
}

double Exp10(double v) { return std::pow(10.0, v); }

// Steps the player until the counter reaches `sample`, returning the last step's target.
void StepTo(EnvelopePlayer& player, int64_t sample) {
    while (player.m_counter < sample) player.Step();
}

TEST(EnvelopePlayerTest, OnePointHoldsItsValueAndNeverEnds) {
    EnvelopePlayer player;
    player.Prepare({P(0, 0.7)});
    EXPECT_EQ(player.InitialValue(), 0.7);
    for (int i = 0; i < 200000; ++i) {
        player.Step();
        ASSERT_EQ(player.Target(), 0.7);
    }
    EXPECT_FALSE(player.HasEnded());
}

TEST(EnvelopePlayerTest, FallsLinearlyInDecibelsAndEndsOneStepAfterTheLastPoint) {
    EnvelopePlayer player;
    player.Prepare({P(0, 1.0), P(44100, 0.0)});
    const double s = -5.0 / 44100.0;  // the end value counts as 0.00001
    EXPECT_NEAR(player.Target(), Exp10(s * 16), 1e-15);
    // Before the end the target is one step ahead of the counter. The last pass, at 44096,
    // therefore expects the line extended to 44112, slightly below the end value.
    for (int64_t step = 16; step < 44112; step += 16) {
        StepTo(player, step);
        ASSERT_NEAR(player.Target(), Exp10(s * (step + 16)), 1e-12) << step;
    }
    // 44112 is the first step at or past 44100: the target becomes the end value exactly.
    StepTo(player, 44112);
    EXPECT_EQ(player.Target(), 0.0);
    EXPECT_FALSE(player.HasEnded());
    StepTo(player, 44127);
    EXPECT_FALSE(player.HasEnded());
    StepTo(player, 44128);
    EXPECT_TRUE(player.HasEnded());
    EXPECT_EQ(player.GetState(), EnvelopePlayer::Ended);
}

// Sample 8 is passed at step 16 and sample 20 at step 32, so the index moves only on multiples of
// 16. The end follows one step later, at 48.
TEST(EnvelopePlayerTest, PassesAtMostOnePointPerStep) {
    EnvelopePlayer player;
    player.Prepare({P(0, 1.0), P(8, 0.5), P(20, 0.25)});
    StepTo(player, 15);
    EXPECT_EQ(player.m_index, 0);
    StepTo(player, 16);
    EXPECT_EQ(player.m_index, 1);
    StepTo(player, 31);
    EXPECT_EQ(player.m_index, 1);
    StepTo(player, 32);
    EXPECT_EQ(player.m_index, 2);
    EXPECT_EQ(player.Target(), 0.25);
    StepTo(player, 48);
    EXPECT_TRUE(player.HasEnded());
}

TEST(EnvelopePlayerTest, SustainHalvesEvery44032Samples) {
    EnvelopePlayer player;
    player.Prepare(Marked({P(0, 0.5), P(100, 1.0, true), P(2000, 0.0)}));
    StepTo(player, 112);  // the first step past sample 100 reaches the sustain point
    EXPECT_TRUE(player.IsHoldingSustain());
    // 44032 is 2752 steps of 16, so both readings fall exactly on a step. The decay counts from
    // step 112, where the hold began, not from the point's own sample 100.
    StepTo(player, 112 + 44032);
    EXPECT_NEAR(player.Target(), 0.5, 1e-12);
    StepTo(player, 112 + 2 * 44032);
    EXPECT_NEAR(player.Target(), 0.25, 1e-12);
    EXPECT_TRUE(player.IsHoldingSustain());
}

TEST(EnvelopePlayerTest, SustainAsLastPointHoldsFlatAndAReleaseChangesNothing) {
    EnvelopePlayer player;
    player.Prepare(Marked({P(0, 0.2), P(64, 0.9, true)}));
    StepTo(player, 100000);
    EXPECT_EQ(player.Target(), 0.9);
    player.RequestRelease();
    StepTo(player, 200000);
    EXPECT_EQ(player.Target(), 0.9);
    EXPECT_FALSE(player.HasEnded());
}

TEST(EnvelopePlayerTest, ReleaseReplaysTheTailScaledFromTheCurrentValue) {
    EnvelopePlayer player;
    player.Prepare(Marked({P(0, 0.5), P(16, 0.8, true), P(4426, 0.4), P(8836, 0.0)}));
    StepTo(player, 1000);
    ASSERT_TRUE(player.IsHoldingSustain());
    player.SetCurrentValue(0.6);
    player.RequestRelease();
    StepTo(player, 1008);  // the request takes effect at the next step
    EXPECT_EQ(player.GetState(), EnvelopePlayer::Releasing);
    // The scale is the current value over the sustain point's value: 0.6 / 0.8 = 0.75.
    EXPECT_DOUBLE_EQ(player.m_releaseScale, 0.75);
    const double heldTarget = player.Target();
    StepTo(player, 1024);  // the first release step starts the tail at this step
    EXPECT_EQ(player.m_releaseStart, 1024);
    // The last step before the request was at 992. Step 1008 only changes the state, so the target
    // is still the one computed there.
    EXPECT_EQ(heldTarget, player.m_sustainCurve.ValueAt(1000 - 1000 % 16));
    // The first release point is 0.4 scaled by 0.75, hence 0.3, and lies 4426 - 16 = 4410 samples
    // into the release.
    const double slope = std::log10(0.3 / 0.6) / 4410.0;
    EXPECT_NEAR(player.Target(), 0.6 * Exp10(slope * 16), 1e-12);
    // While the segment runs the target is the value at the step itself.
    StepTo(player, 1040);
    EXPECT_NEAR(player.Target(), 0.6 * Exp10(slope * 16), 1e-12);
    StepTo(player, 1056);
    EXPECT_NEAR(player.Target(), 0.6 * Exp10(slope * 32), 1e-12);
    // Past the second release point the last segment heads for 0.75 x 0 (-100 dB).
    StepTo(player, 1024 + 4416);
    EXPECT_EQ(player.m_index, 2);
    const double slope2 = (std::log10(0.00001) - std::log10(0.3)) / 4410.0;
    // 4416 is the first step past 4410, by 6 samples. On entering a segment the target looks one
    // step ahead, so 6 + 16 = 22 samples of the new slope apply.
    EXPECT_NEAR(player.Target(), Exp10(std::log10(0.3) + slope2 * 22), 1e-12);
    StepTo(player, 1024 + 8832);
    EXPECT_EQ(player.Target(), 0.0);
    StepTo(player, 1024 + 8848);
    EXPECT_TRUE(player.HasEnded());
}

TEST(EnvelopePlayerTest, ReleaseBeforeTheSustainPointJumpsToTheReleaseSection) {
    EnvelopePlayer player;
    player.Prepare(Marked({P(0, 0.1), P(1000, 1.0, true), P(5410, 0.5)}));
    StepTo(player, 320);
    player.SetCurrentValue(0.25);
    player.RequestRelease();
    StepTo(player, 336);
    EXPECT_EQ(player.GetState(), EnvelopePlayer::Releasing);
    // The divisor is the sustain point's 1.0, although the player never got there: 0.25 / 1.0. The
    // tail then runs from 0.25 towards 0.125 over 5410 - 1000 samples.
    EXPECT_DOUBLE_EQ(player.m_releaseScale, 0.25);
    StepTo(player, 352);
    const double slope = std::log10(0.5) / 4410.0;
    EXPECT_NEAR(player.Target(), 0.25 * Exp10(slope * 16), 1e-12);
}

TEST(EnvelopePlayerTest, ReleaseFromASustainValueOfZeroPlaysTheReleaseAsDrawn) {
    EnvelopePlayer player;
    player.Prepare(Marked({P(0, 1.0), P(16, 0.0, true), P(4426, 0.5), P(8836, 0.0)}));
    StepTo(player, 160);
    player.SetCurrentValue(0.0);
    player.RequestRelease();
    StepTo(player, 176);
    // A sustain value of 0 cannot be a divisor, so the scale is 1. The rise to 0.5 starts from
    // 0.00001, as zero has no logarithm.
    EXPECT_EQ(player.m_releaseScale, 1.0);
    StepTo(player, 192);
    const double slope = (std::log10(0.5) - std::log10(0.00001)) / 4410.0;
    EXPECT_NEAR(player.Target(), Exp10(std::log10(0.00001) + slope * 16), 1e-15);
}

// The first segment has no length, so a slope taken over it would divide by zero. The finite check
// runs well past the last point at 4410.
TEST(EnvelopePlayerTest, TwoPointsAtTheSameSampleJumpToTheLaterValue) {
    EnvelopePlayer player;
    player.Prepare({P(0, 1.0), P(0, 0.5), P(4410, 0.1)});
    EXPECT_DOUBLE_EQ(player.Target(), 0.5);
    for (int i = 0; i < 10000; ++i) {
        player.Step();
        ASSERT_TRUE(std::isfinite(player.Target()));
        ASSERT_LE(player.Target(), 0.5 + 1e-12);
    }
}

TEST(EnvelopePlayerTest, EmptyListHoldsOneOrIsSilentAndEnds) {
    EnvelopePlayer pitch;
    pitch.Prepare(std::vector<EnvelopePoint>{}, EnvelopePlayer::EmptyList::HoldOne);
    EnvelopePlayer amp;
    amp.Prepare(std::vector<EnvelopePoint>{}, EnvelopePlayer::EmptyList::Silent);
    StepTo(pitch, 16);
    StepTo(amp, 16);
    EXPECT_EQ(pitch.Target(), 1.0);
    EXPECT_FALSE(pitch.HasEnded());
    EXPECT_EQ(amp.Target(), 0.0);
    EXPECT_TRUE(amp.HasEnded());
    pitch.RequestRelease();  // no sustain point: ignored
    EXPECT_EQ(pitch.GetState(), EnvelopePlayer::Running);
}

TEST(EnvelopePlayerTest, ReadsTheModelListAndSkipsMissingPoints) {
    ControlPointList list;
    list.AddPoint(0.0, 0.3, 0, 0);
    list.AppendPoint(nullptr);
    list.AddPoint(1.0, 0.6, 0, 0);
    list.Points().back()->Sustain = 1;
    EnvelopePlayer player;
    player.Prepare(list);
    // The null entry takes up no index, so the sustain point is found at 1 and not at 2. Times in
    // the list are seconds: 1.0 becomes sample 44100.
    ASSERT_EQ(player.m_points.size(), 2u);
    EXPECT_EQ(player.m_points[1].m_sample, 44100);
    EXPECT_EQ(player.m_sustainIndex, 1);
}

// Values a file may hold: every target stays finite and nothing hangs.
TEST(EnvelopePlayerTest, HostileListsGiveFiniteTargets) {
    // The lists cover huge, negative and tiny values, samples out of order, a NaN, release times
    // at the integer limits, and coinciding points with a sustain value of zero.
    const std::vector<std::vector<EnvelopePoint>> cases = {
        {P(0, 1e300), P(1, -1e300), P(2, 1e-300)},
        {P(0, 1e-300), P(1, 1e300, true), P(INT_MAX, 5.0)},
        {P(INT_MAX, 1.0), P(0, 2.0), P(INT_MIN, 3.0, true), P(-5, 0.0)},
        {P(0, std::nan("")), P(100, 1.0, true, INT_MAX), P(200, 1e308, false, INT_MIN)},
        {P(0, 0.0, true), P(0, 0.0), P(0, 0.0)},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        EnvelopePlayer player;
        player.Prepare(cases[c]);
        for (int i = 0; i < 20000; ++i) {
            if (i == 5000) player.RequestRelease();
            player.Step();
            // Feeding the target back makes the release scale at sample 5000 come from whatever
            // extreme value the envelope has reached.
            player.SetCurrentValue(player.Target());
            ASSERT_TRUE(std::isfinite(player.Target())) << "case " << c << " sample " << i;
            ASSERT_LE(std::fabs(player.Target()), kMaxEnvelopeValue);
        }
    }
}

}  // namespace
