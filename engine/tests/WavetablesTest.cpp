/*
 * Checks the tables in the frequency domain as well as sample by sample. ForwardFft is tested on
 * signals with known transforms, then the synthesis built on it is compared with plain sums of
 * sines. The finished sets from GetWaveTables are measured last: their sizes and limits, their
 * peak, the amplitude of single harmonics and the level chosen for an increment.
 */
#include "engine/Fft.h"
#include "engine/Wavetables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

const double kPi = std::acos(-1.0);

// |DFT[j]| / N of a table: s × |c_j| for a table -2 s Σ c_j sin(2π j n / N).
double HarmonicAmplitude(const std::vector<float>& table, int j) {
    std::complex<double> sum = 0.0;
    const int n = static_cast<int>(table.size());
    for (int m = 0; m < n; ++m) {
        // Reducing the whole-number product first keeps the angle within one turn, so its rounding
        // error does not grow with j and m. For j = 3 and m = 2000 in a table of 4096, 6000
        // becomes 1904.
        const long long phase = (static_cast<long long>(j) * m) % n;
        sum += double(table[m]) * std::polar(1.0, -2.0 * kPi * double(phase) / n);
    }
    return std::abs(sum) / n;
}

double Peak(const std::vector<float>& samples) {
    double peak = 0.0;
    for (float v : samples) peak = std::max(peak, std::fabs(double(v)));
    return peak;
}

TEST(Fft, TransformOfAnImpulseIsFlatAndOfACosineIsTwoBins) {
    std::vector<double> re(8, 0.0), im(8, 0.0);
    re[0] = 1.0;
    ASSERT_TRUE(ForwardFft(re, im));
    for (int n = 0; n < 8; ++n) {
        EXPECT_NEAR(re[n], 1.0, 1e-15);
        EXPECT_NEAR(im[n], 0.0, 1e-15);
    }
    std::vector<double> cr(16), ci(16, 0.0);
    for (int m = 0; m < 16; ++m) cr[m] = std::cos(2.0 * kPi * 3 * m / 16);
    ASSERT_TRUE(ForwardFft(cr, ci));
    // A real cosine of 3 cycles splits evenly between bin 3 and its mirror 16 - 3 = 13, each
    // holding half of the 16 samples' sum.
    for (int n = 0; n < 16; ++n) EXPECT_NEAR(std::hypot(cr[n], ci[n]), (n == 3 || n == 13) ? 8.0 : 0.0, 1e-12);
}

TEST(Fft, RefusesSizesThatAreNotPowersOfTwo) {
    std::vector<double> re(6, 1.0), im(6, 0.0);
    EXPECT_FALSE(ForwardFft(re, im));
    EXPECT_EQ(re, std::vector<double>(6, 1.0));
    // Lengths 8 and 4 are both powers of two; here the refusal comes from the two parts differing
    // in length.
    std::vector<double> shortImag(4, 0.0), re4(8, 0.0);
    EXPECT_FALSE(ForwardFft(re4, shortImag));
}

TEST(Wavetables, FftSynthesisEqualsTheDirectSineSums) {
    for (auto spectrum : {&SawSpectrum, &TriangleSpectrum}) {
        // These are the harmonic counts of levels 0, 4 and 9: 735, 735 >> 4 = 45 and 735 >> 9 = 1.
        for (int harmonics : {735, 45, 1}) {
            const std::vector<double> fft = SynthesizeOddSpectrum(spectrum, harmonics, kWaveTableSize);
            const std::vector<double> direct = SynthesizeOddSpectrumDirect(spectrum, harmonics, kWaveTableSize);
            ASSERT_EQ(fft.size(), direct.size());
            for (size_t n = 0; n < fft.size(); ++n) ASSERT_NEAR(fft[n], direct[n], 1e-9) << harmonics << " at " << n;
        }
    }
}

TEST(Wavetables, SetsHaveTheLevelsLimitsAndSizes) {
    const WaveTables& tables = GetWaveTables();
    EXPECT_EQ(kHarmonicBudget, 735);
    EXPECT_EQ(kWaveTableSize, 4096);
    ASSERT_EQ(tables.m_sine.m_levelCount, 1);
    EXPECT_DOUBLE_EQ(tables.m_sine.m_levels[0].m_limit, 40.0 / 44100.0 * 512.0);
    for (const WaveTableSet* set : {&tables.m_saw, &tables.m_triangle}) {
        ASSERT_EQ(set->m_levelCount, 10);
        for (int k = 0; k < 10; ++k) {
            EXPECT_DOUBLE_EQ(set->m_levels[k].m_limit, 40.0 / 44100.0 * std::pow(2.0, k));
            EXPECT_EQ(set->m_levels[k].m_size, 4096);
            EXPECT_EQ(set->m_levels[k].m_samples.size(), 4096u);
        }
    }
}

TEST(Wavetables, RichestLevelPeaksAt0999) {
    const WaveTables& tables = GetWaveTables();
    for (const WaveTableSet* set : {&tables.m_sine, &tables.m_saw, &tables.m_triangle}) {
        // Only level 0 is held to this peak. The poorer levels share its scale, so their peaks
        // follow from the harmonics they have left.
        EXPECT_NEAR(Peak(set->m_levels[0].m_samples), 0.999, 1e-7);
    }
}

// Harmonic j of level k has the amplitude |c_j| × the set's scale while j ≤ 735 >> k, and
// nothing above.
TEST(Wavetables, LevelSpectraFollowTheHarmonicRules) {
    const WaveTables& tables = GetWaveTables();
    struct Case {
        const WaveTableSet* set;
        HarmonicSpectrum spectrum;
    };
    for (const Case& c : {Case{&tables.m_saw, &SawSpectrum}, Case{&tables.m_triangle, &TriangleSpectrum}}) {
        // The scale: the first harmonic of level 0 has amplitude s × c_1.
        const double scale = HarmonicAmplitude(c.set->m_levels[0].m_samples, 1) / std::fabs(c.spectrum(1));
        for (int k = 0; k < c.set->m_levelCount; ++k) {
            const std::vector<float>& table = c.set->m_levels[k].m_samples;
            const int h = kHarmonicBudget >> k;
            // The values around h test both sides of the cut. Two above it are needed because a
            // triangle has no even harmonics, so one of them alone could be zero anyway. 2047 is
            // the last harmonic below half the table size.
            for (int j : {1, 2, 3, 5, h - 1, h, h + 1, h + 2, 2047}) {
                // Level 9 has h = 1, which makes h - 1 the constant term instead of a harmonic.
                if (j < 1) continue;
                const double expected = j <= h ? scale * std::fabs(c.spectrum(j)) : 0.0;
                EXPECT_NEAR(HarmonicAmplitude(table, j), expected, 2e-7) << "level " << k << " harmonic " << j;
            }
        }
    }
}

TEST(Wavetables, SineTableIsOneScaledSine) {
    const std::vector<float>& table = GetWaveTables().m_sine.m_levels[0].m_samples;
    // A stride of 97 shares no factor with 4096, so the 43 points fall at varied places in the
    // cycle.
    for (int n = 0; n < kWaveTableSize; n += 97)
        EXPECT_NEAR(table[n], -0.999 * std::sin(2.0 * kPi * n / kWaveTableSize), 1e-7) << n;
}

TEST(Wavetables, LevelChoiceByIncrement) {
    const WaveTableSet& saw = GetWaveTables().m_saw;
    struct Case {
        double hz;
        int level;
    };
    // A limit belongs to the next level: 39.9 Hz stays on level 0 and 40 Hz moves to level 1. Past
    // the last limit, 20480 Hz, the last level serves, and a negative increment gets level 0.
    for (const Case& c : {Case{30, 0}, Case{39.9, 0}, Case{40, 1}, Case{50, 1}, Case{79.9, 1}, Case{80, 2},
                          Case{10000, 8}, Case{20479, 9}, Case{20480, 9}, Case{30000, 9}, Case{-5, 0}})
        EXPECT_EQ(saw.LevelIndexFor(c.hz / 44100.0), c.level) << c.hz << " Hz";
    // The harmonics of the chosen level: 367 at 50 Hz, 2 at 10 kHz, 1 above 20480 Hz.
    EXPECT_EQ(kHarmonicBudget >> saw.LevelIndexFor(50 / 44100.0), 367);
    EXPECT_EQ(kHarmonicBudget >> saw.LevelIndexFor(10000 / 44100.0), 2);
    EXPECT_EQ(kHarmonicBudget >> saw.LevelIndexFor(21000 / 44100.0), 1);
    // 0.49 lies above the sine's limit of about 0.464, yet its single level is still the one
    // chosen.
    EXPECT_EQ(GetWaveTables().m_sine.LevelIndexFor(0.49), 0);
}

}  // namespace
