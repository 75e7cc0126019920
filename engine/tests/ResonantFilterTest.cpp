/*
 * Feeds a ResonantFilter hand-built envelopes and compares its state and output with values worked
 * out from the formulas. Each filter is taken through Prepare, which gets the parameters, then
 * Start, which sets the first cutoff and damping, then Process, which filters a block in place.
 * Process advances the cutoff once per 16 samples, so block lengths such as 15, 1 and 16 are
 * chosen to stop just before or on a step. The tests read members such as m_f, m_q and m_cutoff
 * directly, because most of these rules could hardly be told from the samples.
 */
#include "engine/CutoffOffsetTable.h"
#include "engine/ResonantFilter.h"
#include "model/VoiceParam.h"
#include "testsupport/Envelopes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

void AddPoint(VCFParam& param, int sample, double y, int sustain = 0, int relSample = 0) {
    param.m_VCFFcEnv.m_controlPoints.AppendPoint(MakePoint(sample, y, sustain, relSample));
}

// A single point at sample 0 gives an envelope that stays at one value, so every change of cutoff
// in a test comes from the offsets and not from the envelope. The filter is switched on by
// clearing m_bThru.
VCFParam FlatParam(double envelope, double depth, double offset, double resonance) {
    VCFParam param;
    AddPoint(param, 0, envelope);
    param.m_VCFFcEnv.m_envDepth = depth;
    param.m_offsetFreq = offset;
    param.m_resonance = resonance;
    param.m_bThru = false;
    return param;
}

// Tuning coefficient of a state-variable filter at 44100 Hz. For 300 Hz it is 2 sin(0.02137),
// about 0.0427.
double Coefficient(double cutoff) { return 2.0 * std::sin(kPi * cutoff / 44100.0); }

TEST(ResonantFilter, LowResonanceIsLimitedAndTheCutoffCappedAt7300) {
    VCFParam param = FlatParam(1.0, 1.0, 7000.0, 0.3);
    ResonantFilter vcf;
    vcf.Prepare(&param);
    vcf.Start(7000.0f);
    EXPECT_DOUBLE_EQ(vcf.m_q, 1.0 / 0.7);
    EXPECT_DOUBLE_EQ(vcf.m_cutoff, 7000.0);           // envelope × depth × velocity offset
    // The resonance 0.3 is raised to 0.7, so q is about 1.429. The coefficient for 7000 Hz would
    // be about 0.957, and the sum 2.385 is over the limit, which leaves f at about 0.561.
    EXPECT_DOUBLE_EQ(vcf.m_f, 1.99 - 1.0 / 0.7);      // pulled back: f + q would exceed 1.99
    std::vector<double> block(16, 0.0);
    vcf.Process(block.data(), 16);
    // The first step adds where Start multiplied: 1 × 1 × 7000 + 7000 = 14000, which the cap
    // brings down to 7300.
    EXPECT_DOUBLE_EQ(vcf.m_cutoff, 7300.0);           // envelope × depth × offset + velocity offset
}

TEST(ResonantFilter, StartMultipliesAndStepsAddTheVelocityOffset) {
    VCFParam param = FlatParam(0.5, 2.0, 1000.0, 2.0);
    ResonantFilter vcf;
    vcf.Prepare(&param);
    vcf.Start(300.0f);
    // Start gives 0.5 × 2 × 300 = 300 and leaves the offset of 1000 out. The first step gives 0.5
    // × 2 × 1000 + 300 = 1300.
    EXPECT_DOUBLE_EQ(vcf.m_cutoff, 300.0);
    EXPECT_DOUBLE_EQ(vcf.m_f, Coefficient(300.0));
    EXPECT_DOUBLE_EQ(vcf.m_q, 0.5);
    std::vector<double> block(16, 0.0);
    vcf.Process(block.data(), 15);
    EXPECT_NEAR(vcf.m_f, Coefficient(300.0), 1e-15);  // flat envelope: no ramp in the first step
    // The sixteenth sample completes the step: cutoff and target jump to the new value at once,
    // while m_f only reaches it over the next 16 samples, which avoids a sudden change of the
    // coefficient.
    vcf.Process(block.data(), 1);
    EXPECT_DOUBLE_EQ(vcf.m_cutoff, 1300.0);
    EXPECT_DOUBLE_EQ(vcf.m_fTarget, Coefficient(1300.0));
    vcf.Process(block.data(), 16);
    EXPECT_NEAR(vcf.m_f, Coefficient(1300.0), 1e-12);  // ramped over one step
}

TEST(ResonantFilter, StartTakesTheTableEntryOfItsSlotAndVelocity) {
    auto table = std::make_unique<CutoffOffsetTable>();
    table->BuildCutoffRow(2, 3, 100.0, 1.0);
    VCFParam param = FlatParam(1.0, 1.0, 100.0, 1.0);
    ResonantFilter vcf;
    vcf.Prepare(&param);
    vcf.Start(*table, 2, 3, 127);
    EXPECT_DOUBLE_EQ(vcf.m_velocityOffset, table->Entry(2, 3, 127));
    // Envelope and depth are both 1, so the starting cutoff is the table entry itself.
    EXPECT_NEAR(vcf.m_cutoff, 7000.0, 0.01);
}

// A state-variable low-pass: unity at DC, strong cut far above the cutoff.
TEST(ResonantFilter, PassesLowAndCutsHighFrequencies) {
    VCFParam param = FlatParam(1.0, 1.0, 250.0, 1.0);
    ResonantFilter vcf;
    vcf.Prepare(&param);
    vcf.Start(250.0f);  // 500 Hz from the first step
    // 8000 samples are about 180 ms, long enough for the start transient at 500 Hz to die away
    // before the last sample is compared.
    std::vector<double> dc(8000, 1.0);
    vcf.Process(dc.data(), int(dc.size()));
    EXPECT_NEAR(dc.back(), 1.0, 1e-6);

    // A fresh filter, since the first one still holds the state that the constant input left in
    // it.
    ResonantFilter high;
    high.Prepare(&param);
    high.Start(250.0f);
    std::vector<double> tone(8000);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(2.0 * kPi * 10000.0 * i / 44100.0);
    high.Process(tone.data(), int(tone.size()));
    double peak = 0.0;
    // The first half is skipped because it contains the start transient. At twenty times the
    // cutoff a second-order slope leaves roughly 1/400 of the tone, or 0.0025, well under the
    // bound.
    for (size_t i = 4000; i < tone.size(); ++i) peak = std::max(peak, std::fabs(tone[i]));
    EXPECT_LT(peak, 0.01);
}

// The cutoff envelope's release scales from the value the filter reached, not from zero.
TEST(ResonantFilter, ReleaseOfTheCutoffEnvelopeStartsFromTheHeldValue) {
    VCFParam param;
    AddPoint(param, 0, 1.0);
    AddPoint(param, 441, 2.0, 1, 0);
    // The last argument counts from the sustain point: 4851 - 441 = 4410 samples of release.
    AddPoint(param, 4851, 0.5, 0, 4410);
    param.m_offsetFreq = 1000.0;
    param.m_bThru = false;
    ResonantFilter vcf;
    vcf.Prepare(&param);
    vcf.Start(0.0f);
    std::vector<double> block(2048, 0.0);
    // 2048 samples run well past the sustain point at 441, so the envelope is holding when the
    // release is requested.
    vcf.Process(block.data(), 2048);
    ASSERT_TRUE(vcf.m_envelope.IsHoldingSustain());
    const double held = vcf.m_envelope.Target();
    vcf.m_envelope.RequestRelease();
    vcf.Process(block.data(), 32);
    // The scale is the held value relative to the sustain point's 2.0, so it is close to 1 here.
    // The velocity offset is 0 and adds nothing to the cutoff, so a release that began from zero
    // would fail the check below.
    EXPECT_NEAR(vcf.m_envelope.m_releaseScale, held / 2.0, 0.01);
    EXPECT_GT(vcf.m_cutoff, 1500.0);
}

// Both limits must give a usable number for NaN too: a cutoff of 0, and the damping of the lowest
// resonance, 0.7. Damping is the reciprocal of the limited resonance, so a larger resonance means
// a smaller value.
TEST(ResonantFilter, LimitsOfCutoffAndDamping) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(ResonantFilter::LimitCutoff(-50.0), 0.0);
    EXPECT_EQ(ResonantFilter::LimitCutoff(nan), 0.0);
    EXPECT_EQ(ResonantFilter::LimitCutoff(1e300), 7300.0);
    EXPECT_EQ(ResonantFilter::LimitCutoff(1234.5), 1234.5);
    EXPECT_DOUBLE_EQ(ResonantFilter::Damping(0.3), 1.0 / 0.7);
    EXPECT_DOUBLE_EQ(ResonantFilter::Damping(nan), 1.0 / 0.7);
    EXPECT_DOUBLE_EQ(ResonantFilter::Damping(10.0), 0.1);  // the editors' maximum is used as is
    EXPECT_DOUBLE_EQ(ResonantFilter::Damping(1e9), 1.0 / ResonantFilter::kMaxResonance);
}

TEST(ResonantFilter, HostileParametersGiveBoundedFiniteOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double envelope, depth, offset, resonance;
        float velocityOffset;
    };
    // The cases reach the limits in different ways: a negative cutoff (1 × -1 × 1000 + 100 =
    // -900), NaN passed in directly, products that overflow to infinity, and 0 × infinity, which
    // is NaN.
    for (const Case& c : {Case{1.0, -1.0, 1000.0, 1.0, 100.0f}, Case{1.0, nan, nan, nan, 100.0f},
                          Case{1e30, 1e300, 1e300, 1e9, 1e30f}, Case{1.0, 1.0, -1e300, -5.0, -7000.0f},
                          Case{1.0, inf, 100.0, inf, std::numeric_limits<float>::quiet_NaN()},
                          Case{0.0, inf, inf, 0.0, 0.0f}}) {
        VCFParam param = FlatParam(c.envelope, c.depth, c.offset, c.resonance);
        ResonantFilter vcf;
        vcf.Prepare(&param);
        vcf.Start(c.velocityOffset);
        uint32_t seed = 7;
        std::vector<double> block(4096);
        // The filter keeps its state between rounds, so the ten blocks form one run of 40960
        // samples, in which a slowly growing oscillation has time to show.
        for (int round = 0; round < 10; ++round) {
            for (double& x : block) {
                // The unsigned product wraps modulo 2^32, giving the same noise on every run. The
                // next line scales it to the range from -1 up to, but not including, 1.
                seed = seed * 1664525U + 1013904223U;
                x = seed * 0x1p-31 - 1.0;
            }
            vcf.Process(block.data(), int(block.size()));
            for (double y : block) {
                ASSERT_TRUE(std::isfinite(y)) << c.depth << " " << c.offset << " " << c.resonance;
                ASSERT_LT(std::fabs(y), 1000.0);
            }
        }
    }
}

}  // namespace
