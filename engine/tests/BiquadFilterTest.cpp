/*
 * Checks the filter design against theory and the running filter against its own design.
 * DesignBiquad fills a set of coefficients whose response BiquadMagnitude evaluates, and
 * PrototypeMagnitude supplies the expected value from the analog formulas. BiquadFilter adds the
 * sample state and an output gain, which are tested by feeding it sines, single samples and noise.
 * The last tests cover extreme parameters: absurd ones must still give stable filters, while those
 * in the editor's range must follow the formulas unaltered.
 */
#include "engine/BiquadFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);

// |H| of the analog prototype of each type at the frequency that the bilinear transform maps to
// f: S = j tan(π f / 44100) / tan(π f0 / 44100).
double PrototypeMagnitude(int type, double f0, double v, double q, double f) {
    // S is 0 at DC, j at f0 and grows without bound towards 22050 Hz, so each case can be read off
    // at those three places.
    const std::complex<double> s(0.0, std::tan(kPi * f / 44100.0) / std::tan(kPi * f0 / 44100.0));
    const std::complex<double> s2 = s * s;
    const std::complex<double> den = s2 + s / q + 1.0;
    const std::complex<double> shelfDen = s2 + std::sqrt(2.0) * s + 1.0;
    // With this middle term the shelves run between 1 and v without using q. Types 0 to 3 ignore v
    // instead, because their gain is applied outside the coefficients.
    const double r = std::sqrt(2.0 * v);
    switch (type) {
    case 0: return std::abs(1.0 / den);
    case 1: return std::abs(s2 / den);
    case 2: return std::abs((s2 + 1.0) / den);
    case 3: return std::abs((s / q) / den);
    // At S = j the squares cancel the ones, leaving (v / q) / (1 / q) = v, so the peak height does
    // not depend on q.
    case 4: return std::abs((s2 + v * s / q + 1.0) / den);
    case 5: return std::abs((v * s2 + r * s + 1.0) / shelfDen);
    default: return std::abs((s2 + r * s + v) / shelfDen);
    }
}

TEST(BiquadDesign, EveryTypeMatchesItsPrototypeAcrossTheBand) {
    struct Design {
        double f0, v, q;
    };
    for (int type = 0; type < kBiquadTypes; ++type) {
        for (const Design& d : {Design{1000.0, 4.0, 0.7071}, Design{120.0, 0.25, 3.0}, Design{8000.0, 2.0, 0.5}}) {
            BiquadCoefficients c;
            ASSERT_TRUE(DesignBiquad(type, d.f0, d.v, d.q, c));
            // The probes stay below 22050 Hz, where the prototype's tangent has its pole; DC and
            // Nyquist have their own test with limits worked out by hand.
            for (double f : {1.0, 50.0, d.f0 * 0.5, d.f0 * 0.99, d.f0 * 1.7, 15000.0, 21000.0}) {
                const double expected = PrototypeMagnitude(type, d.f0, d.v, d.q, f);
                // The tolerance is absolute for responses near zero and relative for large ones.
                EXPECT_NEAR(BiquadMagnitude(c, f), expected, 1e-9 * (1.0 + expected))
                    << "type " << type << " f0 " << d.f0 << " at " << f;
            }
        }
    }
}

TEST(BiquadDesign, ResponseAtDcCentreAndNyquist) {
    struct Case {
        int type;
        double gain, dc, centre, nyquist;
    };
    const double q = 0.7071;
    // The centre values are the prototypes at S = j. The low-pass and high-pass give q, and a
    // shelf gives sqrt(((1 - v)² + 2v) / 2), which for v = 4 is sqrt(17 / 2) = sqrt(8.5).
    for (const Case& c : {Case{0, 1.0, 1.0, q, 0.0}, Case{1, 1.0, 0.0, q, 1.0}, Case{2, 1.0, 1.0, 0.0, 1.0},
                          Case{3, 1.0, 0.0, 1.0, 0.0}, Case{4, 4.0, 1.0, 4.0, 1.0}, Case{4, 0.25, 1.0, 0.25, 1.0},
                          Case{5, 4.0, 1.0, std::sqrt(8.5), 4.0}, Case{6, 4.0, 4.0, std::sqrt(8.5), 1.0}}) {
        BiquadCoefficients co;
        ASSERT_TRUE(DesignBiquad(c.type, 1000.0, c.gain, q, co));
        EXPECT_NEAR(BiquadMagnitude(co, 0.0), c.dc, 1e-9) << c.type;
        EXPECT_NEAR(BiquadMagnitude(co, 1000.0), c.centre, 1e-9) << c.type;
        EXPECT_NEAR(BiquadMagnitude(co, 22050.0), c.nyquist, 1e-9) << c.type;
    }
    BiquadCoefficients lpf;
    DesignBiquad(0, 1000.0, 1.0, 0.7071, lpf);
    // At f0 the low-pass response equals q, and 20·log10(0.7071) = -3.01 dB. The shelf's gain of 4
    // is 12.04 dB in the same way, so gains are passed as linear factors.
    EXPECT_NEAR(20.0 * std::log10(BiquadMagnitude(lpf, 1000.0)), -3.01, 0.01);
    BiquadCoefficients shelf;
    DesignBiquad(5, 1000.0, 4.0, 0.7071, shelf);
    EXPECT_NEAR(20.0 * std::log10(BiquadMagnitude(shelf, 22050.0)), 12.04, 0.01);
}

TEST(BiquadDesign, PeakingAtUnityGainIsFlat) {
    BiquadCoefficients c;
    // With v = 1 numerator and denominator are the same polynomial, so b1 and b2 must equal a1 and
    // a2 once everything is divided by the leading denominator term.
    DesignBiquad(4, 2500.0, 1.0, 2.0, c);
    EXPECT_DOUBLE_EQ(c.m_b0, 1.0);
    EXPECT_DOUBLE_EQ(c.m_b1, c.m_a1);
    EXPECT_DOUBLE_EQ(c.m_b2, c.m_a2);
}

TEST(BiquadDesign, TypeOutsideTheTableLeavesTheCoefficients) {
    BiquadFilter filter;
    // A valid design with a gain other than 1 comes first, so that kept coefficients and a reset
    // output gain can both be told from a fresh filter.
    filter.Design(0, 1000.0, 0.5, 0.7071);
    const BiquadCoefficients before = filter.m_coefficients;
    for (int type : {7, -1, 1000}) {
        filter.Design(type, 5000.0, 2.0, 3.0);
        EXPECT_EQ(filter.m_coefficients.m_b0, before.m_b0);
        EXPECT_EQ(filter.m_coefficients.m_a2, before.m_a2);
        EXPECT_EQ(filter.m_type, type);
        EXPECT_EQ(filter.m_outputGain, 1.0);  // no gain rule outside types 0..3
    }
    BiquadFilter fresh;  // all zero: silent
    fresh.Design(9, 1000.0, 1.0, 1.0);
    EXPECT_EQ(fresh.Process(1.0), 0.0);
}

// A steady sine through the filter comes out scaled by |H| and, for types 0..3, by the gain.
TEST(BiquadFilter, SteadyStateAmplitudeFollowsTheResponseAndTheGainRule) {
    // The -1.0 gain turns the sine over, which an amplitude cannot show; the expected factor is
    // therefore the absolute gain.
    struct Case {
        int type;
        double gain, probe;
    };
    for (const Case& c : {Case{0, 1.0, 1000.0}, Case{2, 0.5, 3000.0}, Case{3, 0.5, 1000.0}, Case{1, -1.0, 4000.0},
                          Case{4, 4.0, 1000.0}, Case{6, 0.5, 60.0}}) {
        BiquadFilter filter;
        filter.Design(c.type, 1000.0, c.gain, 0.7071);
        // Amplitude of the probe frequency in the second half (after the transient).
        std::complex<double> projection = 0.0;
        const int n = 44100;
        for (int i = 0; i < n; ++i) {
            const double w = 2.0 * kPi * c.probe * i / 44100.0;
            const double y = filter.Process(std::sin(w));
            // Multiplying by the conjugate phasor and summing picks out the probe frequency. The
            // second half is 0.5 s, a whole number of periods for every probe (30 at 60 Hz), so
            // the mirrored term cancels.
            if (i >= n / 2) projection += y * std::polar(1.0, -w);
        }
        // A sine of amplitude A adds A / 2 per sample to the length of the projection, hence the
        // factor 2 over the n / 2 samples summed.
        const double amplitude = std::abs(projection) * 2.0 / (n / 2);
        const double expected = filter.Magnitude(c.probe);
        const double gainRule = c.type <= 3 ? std::fabs(c.gain) : 1.0;
        // Magnitude must include the output gain that BiquadMagnitude cannot know of; for types 4
        // and 6 the gain is already in the coefficients.
        EXPECT_NEAR(expected, BiquadMagnitude(filter.m_coefficients, c.probe) * gainRule, 1e-12);
        EXPECT_NEAR(amplitude, expected, 0.002 * expected + 1e-6) << "type " << c.type;
    }
}

TEST(BiquadFilter, StateKeepsTheOutputBeforeTheGain) {
    BiquadFilter filter;
    filter.Design(0, 1000.0, 0.5, 0.7071);
    const double y = filter.Process(1.0);
    // The gain of 0.5 halves only what is returned. Feeding the scaled value back would alter the
    // recursion and with it the shape of the response.
    EXPECT_DOUBLE_EQ(filter.m_y1, 2.0 * y);
    EXPECT_EQ(filter.m_x1, 1.0);
}

// Values only a file can hold: designs stay finite and stable, output stays bounded.
TEST(BiquadFilter, HostileDesignInputsGiveStableFiniteFilters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The frequencies lie at or beyond both ends of the band or are not finite; every combination
    // with the qs and gains is tried, 120 designs per type.
    const double freqs[] = {30000.0, 22050.0, 0.0, -5.0, nan, inf};
    const double qs[] = {0.0, -1.0, nan, 1e308};
    const double gains[] = {-1.0, 0.0, nan, 1e300, -inf};
    for (int type = 0; type < kBiquadTypes; ++type)
        for (double f : freqs)
            for (double q : qs)
                for (double g : gains) {
                    BiquadFilter filter;
                    filter.Design(type, f, g, q);
                    const BiquadCoefficients& c = filter.m_coefficients;
                    for (double x : {c.m_b0, c.m_b1, c.m_b2, c.m_a1, c.m_a2, filter.m_outputGain})
                        ASSERT_TRUE(std::isfinite(x)) << type << " " << f << " " << q << " " << g;
                    // Poles inside the unit circle.
                    ASSERT_LT(std::fabs(c.m_a2), 1.0);
                    // With |a2| < 1 this is the stability triangle: the denominator 1 + a1/z +
                    // a2/z² stays positive at z = 1 and z = -1, so no pole reaches the unit
                    // circle.
                    ASSERT_LT(std::fabs(c.m_a1), 1.0 + c.m_a2);
                    uint32_t seed = 1;
                    for (int i = 0; i < 2000; ++i) {
                        // Unsigned arithmetic wraps modulo 2^32, which makes a repeatable noise
                        // sequence that starts from the same seed for each design.
                        seed = seed * 1664525U + 1013904223U;
                        // Scaling by 2^-31 and subtracting 1 maps the 32-bit seed to -1 up to just
                        // below 1.
                        const double y = filter.Process(seed * 0x1p-31 - 1.0);
                        ASSERT_TRUE(std::isfinite(y));
                    }
                }
}

TEST(BiquadFilter, EditorRangeIsNotTouchedByTheDesignLimits) {
    // 20 Hz .. 20 kHz, Q 0.01 .. 10, -20 .. +20 dB: exactly the formulas.
    BiquadCoefficients limited;
    // One corner of the range: the highest frequency, the lowest Q and a gain of 0.1, which is -20
    // dB. Here k is about 6.8 and k / Q about 680, so a limit set too tight would show in all
    // three coefficients.
    DesignBiquad(4, 20000.0, 0.1, 0.01, limited);
    const double k = std::tan(kPi * 20000.0 / 44100.0);
    const double d = 1.0 + k / 0.01 + k * k;
    EXPECT_DOUBLE_EQ(limited.m_b0, (1.0 + 0.1 * k / 0.01 + k * k) / d);
    EXPECT_DOUBLE_EQ(limited.m_b2, (1.0 - 0.1 * k / 0.01 + k * k) / d);
    EXPECT_DOUBLE_EQ(limited.m_a2, (1.0 - k / 0.01 + k * k) / d);
}

}  // namespace
