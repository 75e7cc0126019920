/*
 * Checks the drum measurements against signals made here from formulas, so that the expected
 * figures follow from arithmetic and not from recorded output. Decaying sines, noise, a two-tone
 * mix and a falling sweep go straight into the metric functions at one shared sample rate. The
 * reader is tested separately, with WAV bytes built in memory and a 16-bit file written to a
 * temporary folder. Tolerances allow for windowing and short frames; the decoded samples are
 * compared exactly.
 */
#include "tools/drummeasure/DrumMetrics.h"

#include "engine/WaveFile.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A sine of frequency f whose level falls by 60 dB in t60 seconds (never, for t60 = 0).
std::vector<double> DecayingSine(double f, double t60, double seconds, double amplitude = 0.5) {
    std::vector<double> x(static_cast<size_t>(seconds * kRate));
    // After t60 * kRate steps the gain has fallen by 10^-3, which is 60 dB: for 0.5 s that is
    // 22050 steps.
    const double perSample = t60 > 0 ? std::pow(10.0, -3.0 / (t60 * kRate)) : 1.0;
    double gain = amplitude;
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = gain * std::sin(2.0 * kPi * f * static_cast<double>(i) / kRate);
        gain *= perSample;
    }
    return x;
}

std::vector<double> WhiteNoise(double seconds, unsigned seed = 7) {
    // The fixed seed repeats the same noise in each run, so the tolerances below cannot fail by
    // chance now and then.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(-0.5, 0.5);
    std::vector<double> x(static_cast<size_t>(seconds * kRate));
    for (double& v : x) v = uniform(random);
    return x;
}

struct SineCase {
    double f, t60;
};

class DecayingSineMetrics : public ::testing::TestWithParam<SineCase> {};

TEST_P(DecayingSineMetrics, GiveItsFrequencyDecayAndCrossings) {
    const SineCase c = GetParam();
    // The extra 0.3 s lets even the shortest case, 0.42 s in all, cover the default pitch and
    // centroid segments.
    const std::vector<double> x = DecayingSine(c.f, c.t60, 3.0 * c.t60 + 0.3);
    EXPECT_NEAR(PitchHz(x, kRate), c.f, c.f * 0.003);
    EXPECT_NEAR(T60Seconds(x, kRate), c.t60, c.t60 * 0.02);
    EXPECT_NEAR(CentroidHz(x, kRate), c.f, c.f * 0.12);
    // The fixed 100 matters for low tones: at 55 Hz a 10 ms frame holds about one crossing, and
    // one more or less per frame is 100 per second.
    EXPECT_NEAR(ZeroCrossingsPerSecond(x, kRate), 2.0 * c.f, 2.0 * c.f * 0.03 + 100.0);
    EXPECT_LT(SpectralFlatness(x, kRate), 0.01);
    // Ten milliseconds hold barely half a period of 55 Hz, too little to measure crossing
    // distances; 455 Hz gives about nine half periods.
    if (c.f >= 300) {
        EXPECT_NEAR(EarlyPitchHz(x, kRate), c.f, c.f * 0.03);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DecayingSineMetrics,
                         ::testing::Values(SineCase{55, 0.5}, SineCase{180, 0.18}, SineCase{455, 0.05},
                                           SineCase{2500, 0.04}, SineCase{120, 2.0}));

TEST(DrumMetrics, SteadySineHasTheCrestFactorOfASine) {
    const std::vector<double> x = DecayingSine(1000, 0, 0.5);
    // A sine's peak is the square root of 2 times its RMS, so 3.01 dB whatever the amplitude.
    EXPECT_NEAR(CrestFactorDb(x), 10.0 * std::log10(2.0), 0.05);
    EXPECT_NEAR(PeakDb(x), 20.0 * std::log10(0.5), 0.01);
}

TEST(DrumMetrics, WhiteNoiseIsFlatBrightAndCrossesOftenAtTheRateOfHalfItsSamples) {
    const std::vector<double> x = WhiteNoise(1.0);
    EXPECT_GT(SpectralFlatness(x, kRate), 0.9);
    // Power spread evenly from 0 to 22050 Hz has its centroid in the middle, at 11025 Hz.
    EXPECT_NEAR(CentroidHz(x, kRate), kRate / 4.0, kRate * 0.02);
    EXPECT_NEAR(ZeroCrossingsPerSecond(x, kRate), kRate / 2.0, kRate * 0.02);
    // Uniform values over a width of 1 have variance 1/12, so the RMS is 0.289 and the crest
    // factor 4.77 dB.
    EXPECT_NEAR(CrestFactorDb(x), 20.0 * std::log10(0.5 / std::sqrt(1.0 / 12.0)), 0.3);
}

TEST(DrumMetrics, TwoTonesGiveBothPeaksStrongestFirst) {
    std::vector<double> x = DecayingSine(540, 0, 0.3, 0.2);
    const std::vector<double> louder = DecayingSine(800, 0, 0.3, 0.4);
    // The louder tone is also the higher one, so a result sorted by frequency would fail.
    for (size_t i = 0; i < x.size(); ++i) x[i] += louder[i];
    const std::vector<double> peaks = SpectralPeaksHz(x, kRate, 0.05, 0.15, 2);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0], 800, 2);
    EXPECT_NEAR(peaks[1], 540, 2);
}

TEST(DrumMetrics, EarlyPitchFollowsAFallingSweep) {
    // 150 Hz falling to 50 Hz: the first 10 ms still run near the start frequency.
    std::vector<double> x(kRate / 2);
    double phase = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 50.0 + 100.0 * std::exp(-t / 0.03);
        x[i] = 0.5 * std::sin(phase);
        // The phase is summed step by step because the frequency changes; the sine of 2 pi f t
        // would run at a different frequency than f.
        phase += 2.0 * kPi * f / kRate;
    }
    // The sweep is still at 122 Hz after 10 ms, but falls from 69 to 51 Hz within PitchHz's
    // default segment.
    EXPECT_GT(EarlyPitchHz(x, kRate), 1.3 * PitchHz(x, kRate));
    EXPECT_NEAR(PitchHz(x, kRate, 0.3, 0.5), 50.0, 1.0);
}

TEST(DrumMetrics, OnsetSkipsLeadingSilence) {
    std::vector<double> x(1000, 0.0);
    const std::vector<double> tone = DecayingSine(440, 0.2, 0.5);
    x.insert(x.end(), tone.begin(), tone.end());
    // The tone's first sample is sin(0) = 0, so the onset comes slightly after index 1000.
    EXPECT_NEAR(static_cast<double>(SoundOnset(x)), 1000.0, 3.0);
    EXPECT_EQ(SoundOnset(std::vector<double>(50, 0.0)), 0u);
}

TEST(DrumMetrics, SilenceMeasuresAsZeroWithoutFailing) {
    // A division of zero by zero would show up here, as NaN equals nothing. PeakDb is left out
    // because silence gives it -inf.
    const std::vector<double> x(kRate, 0.0);
    EXPECT_EQ(PitchHz(x, kRate), 0.0);
    EXPECT_EQ(T60Seconds(x, kRate), 0.0);
    EXPECT_EQ(CentroidHz(x, kRate), 0.0);
    EXPECT_EQ(ZeroCrossingsPerSecond(x, kRate), 0.0);
    EXPECT_EQ(SpectralFlatness(x, kRate), 0.0);
    EXPECT_EQ(CrestFactorDb(x), 0.0);
}

// A 32-bit float WAV in the extensible format, as Wine writes its capture.
std::vector<unsigned char> FloatWave(const std::vector<float>& left, const std::vector<float>& right, int rate) {
    std::vector<unsigned char> bytes;
    // Copies values as they lie in memory, which matches WAV's byte order only on a little-endian
    // machine.
    const auto put = [&](const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    };
    const auto put32 = [&](std::uint32_t v) { put(&v, 4); };
    const auto put16 = [&](std::uint16_t v) { put(&v, 2); };
    const std::uint32_t dataSize = static_cast<std::uint32_t>(left.size() * 8);
    put("RIFF", 4);
    // The RIFF size leaves out its own eight header bytes: three stereo frames give 60 + 24 = 84.
    put32(4 + 8 + 40 + 8 + dataSize);
    put("WAVE", 4);
    put("fmt ", 4);
    put32(40);
    put16(0xFFFE);
    put16(2);
    put32(static_cast<std::uint32_t>(rate));
    put32(static_cast<std::uint32_t>(rate * 8));
    put16(8);
    put16(32);
    put16(22);
    put16(32);
    put32(3);
    put16(3);  // sub-format GUID: IEEE float
    const unsigned char rest[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    put(rest, sizeof rest);
    put("data", 4);
    put32(dataSize);
    // Both channels must have the same length, since left's size also bounds the reads from right.
    for (size_t i = 0; i < left.size(); ++i) {
        put(&left[i], 4);
        put(&right[i], 4);
    }
    return bytes;
}

TEST(DrumMetrics, ReadsFloatAndSixteenBitWavesAsTheMeanOfTheirChannels) {
    MonoSound sound;
    std::string error;
    ASSERT_TRUE(ParseWave(FloatWave({0.5f, -0.25f, 0.0f}, {0.25f, -0.25f, 1.0f}, 48000), sound, error)) << error;
    EXPECT_EQ(sound.rate, 48000);
    // These means are exact in binary, so plain equality works: (0.5 + 0.25) / 2 = 0.375.
    EXPECT_EQ(sound.samples, (std::vector<double>{0.375, -0.25, 0.5}));

    TemporaryFolder folder("drummeasure");
    ASSERT_EQ(WritePcm16Wave(folder.Path("pcm.wav"), 2, 44100, {16384, 0, -32768, -32768}), kWaveOk);
    // Reusing sound also shows that a second read replaces the earlier samples and rate.
    ASSERT_TRUE(ReadWaveFile(folder.Path("pcm.wav").string(), sound, error)) << error;
    EXPECT_EQ(sound.rate, 44100);
    EXPECT_EQ(sound.samples, (std::vector<double>{0.25, -1.0}));
}

TEST(DrumMetrics, RefusesWhatItCannotRead) {
    const std::vector<std::vector<unsigned char>> bad = {
        {},
        {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '},
        {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0xFF, 0xFF, 0, 0},
    };
    // Each refusal must also give a reason, since the command line tool prints it.
    for (const auto& bytes : bad) {
        MonoSound sound;
        std::string error;
        EXPECT_FALSE(ParseWave(bytes, sound, error));
        EXPECT_FALSE(error.empty());
    }
    std::vector<unsigned char> eightBit = FloatWave({0.1f}, {0.1f}, 8000);
    eightBit[20] = 1;  // PCM tag, 32 bits: not a format this reader takes
    eightBit[20 + 14] = 32;
    MonoSound sound;
    std::string error;
    EXPECT_FALSE(ParseWave(eightBit, sound, error));
}

}  // namespace
