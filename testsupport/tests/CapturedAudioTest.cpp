#include "testsupport/CapturedAudio.h"
#include "testsupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string Bytes(const std::vector<float>& samples) {
    std::string bytes(samples.size() * sizeof(float), '\0');
    std::memcpy(&bytes[0], samples.data(), bytes.size());
    return bytes;
}

// 1000 silent frames, 480 frames (ten whole periods of 1 kHz at 48 kHz) of a sine at 0.5 on the
// left and an inverted sine at 0.25 on the right, then 520 silent frames.
std::vector<float> KnownCapture() {
    std::vector<float> samples(2 * 2000, 0.0f);
    for (int n = 0; n < 480; ++n) {
        const double phase = 2 * 3.14159265358979323846 * n / 48.0;
        samples[2 * (1000 + n)] = static_cast<float>(0.5 * std::sin(phase + 0.3));
        samples[2 * (1000 + n) + 1] = static_cast<float>(-0.25 * std::sin(phase + 0.3));
    }
    return samples;
}

TEST(CapturedAudio, ReadsFloatStereoFramesWithTheirLevels) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.Write("out.raw", Bytes(KnownCapture()) + "\x01\x02\x03"));  // a frame still being written
    const CapturedAudio audio = CapturedAudio::Read(folder.Path("out.raw"));
    ASSERT_EQ(audio.Frames(), 2000u);
    EXPECT_NEAR(audio.Seconds(), 2000.0 / 48000, 1e-12);
    // The samples' own values: read as 32-bit integers the same bytes give about 0.49 and 0.51.
    const FrameSpan sound{1000, 1480};
    const ChannelLevels left = audio.Levels(0, sound), right = audio.Levels(1, sound);
    EXPECT_NEAR(left.peak, 0.5, 1e-3);
    EXPECT_NEAR(right.peak, 0.25, 5e-4);
    EXPECT_NEAR(left.rms, 0.5 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(right.rms, 0.25 / std::sqrt(2.0), 1e-4);
    EXPECT_EQ(left.nonFinite + right.nonFinite, 0u);
    EXPECT_LT(audio.Sample(1001, 1), 0.0f);
    // Over the whole capture the silence counts towards the RMS but not the peak.
    EXPECT_NEAR(audio.Levels(0).rms, left.rms * std::sqrt(480.0 / 2000.0), 1e-4);
    EXPECT_NEAR(audio.Levels(0).peak, left.peak, 1e-9);
}

TEST(CapturedAudio, FindsWhereTheSoundIs) {
    const CapturedAudio audio(KnownCapture());
    const FrameSpan any = audio.FindSound(1e-6);
    // The first sample of the burst is sin(0.3) > 0; the last period ends just before frame 1480.
    EXPECT_EQ(any.first, 1000u);
    EXPECT_EQ(any.end, 1480u);
    EXPECT_EQ(any.Frames(), 480u);
    // Sample n of the burst has the phase 0.3 + 2 pi n / 48: sample 9 is the first beyond
    // 0.98 of the amplitude, sample 5 the first beyond 0.8.
    const FrameSpan loud = audio.FindSound(0.49);  // only the left peaks, once per period
    EXPECT_EQ(loud.first, 1009u);
    EXPECT_LT(loud.end, 1480u);
    EXPECT_EQ(audio.FindSound(0.49, 0).first, 1009u);
    EXPECT_EQ(audio.FindSound(0.2, 1).first, 1005u);
    EXPECT_TRUE(audio.FindSound(0.3, 1).Empty());  // the right channel peaks at 0.25
    EXPECT_TRUE(audio.FindSound(0.6).Empty());
    EXPECT_TRUE(CapturedAudio(std::vector<float>(64, 0.0f)).FindSound(1e-9).Empty());
}

TEST(CapturedAudio, ReadsFromAnOffsetAndCountsWhatIsNotASample) {
    TemporaryFolder folder;
    std::vector<float> samples = KnownCapture();
    samples[2 * 1999 + 1] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(folder.Write("out.raw", Bytes(samples)));
    const std::uint64_t size = CapturedAudio::FileBytes(folder.Path("out.raw"));
    EXPECT_EQ(size, 2000u * CapturedAudio::kFrameBytes);
    // An offset inside frame 1000 starts at that frame.
    const CapturedAudio tail = CapturedAudio::Read(folder.Path("out.raw"), 1000 * 8 + 5);
    ASSERT_EQ(tail.Frames(), 1000u);
    EXPECT_EQ(tail.FindSound(1e-6).first, 0u);
    EXPECT_EQ(tail.Levels(1).nonFinite, 1u);
    EXPECT_NEAR(tail.Levels(1).peak, 0.25, 5e-4);
    EXPECT_EQ(CapturedAudio::Read(folder.Path("out.raw"), size).Frames(), 0u);
    EXPECT_EQ(CapturedAudio::Read(folder.Path("missing.raw")).Frames(), 0u);
    EXPECT_EQ(CapturedAudio::FileBytes(folder.Path("missing.raw")), 0u);
}

}  // namespace

TEST(CapturedAudio, MeasuresOneFrequencyAndFindsOnsets) {
    // A 1 kHz sine at 0.5 and its third harmonic at 0.1, twice, with 0.1 s of silence between.
    std::vector<float> samples(2 * 14400, 0.0f);
    for (int burst : {0, 9600})
        for (int n = 0; n < 4800; ++n) {
            const double phase = 2 * 3.14159265358979323846 * n / 48.0;
            samples[2 * (burst + n)] = static_cast<float>(0.5 * std::sin(phase) + 0.1 * std::sin(3 * phase));
        }
    const CapturedAudio audio(samples);
    const FrameSpan first{0, 4800};
    EXPECT_NEAR(audio.Amplitude(0, first, 1000.0), 0.5, 0.01);
    EXPECT_NEAR(audio.Amplitude(0, first, 3000.0), 0.1, 0.01);
    EXPECT_LT(audio.Amplitude(0, first, 2000.0), 0.005);
    EXPECT_LT(audio.Amplitude(1, first, 1000.0), 1e-9);
    const std::vector<std::size_t> onsets = audio.Onsets(0, 0.2, 0.01, 2400);
    ASSERT_EQ(onsets.size(), 2u);
    // The first sample above 0.2: the sum rises through 0.2 within the first period.
    EXPECT_LT(onsets[0], 48u);
    EXPECT_GE(onsets[1], 9600u);
    EXPECT_LT(onsets[1], 9648u);
    // Zero crossings inside a burst are no gap.
    EXPECT_EQ(audio.Onsets(0, 0.2, 0.01, 10).size(), 2u);
}
