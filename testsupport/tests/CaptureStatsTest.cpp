#include "testsupport/CaptureStats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

TEST(CaptureStats, SilenceAndSoundPassWhileNonFiniteAndFrozenSamplesShow) {
    CaptureStats stats;
    std::vector<float> block(4800, 0.0f);  // Wine's silence between notes
    stats.Feed(block.data(), block.size());
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = 0.5f * static_cast<float>(std::sin(0.05 * i));
    stats.Feed(block.data(), block.size());
    EXPECT_EQ(stats.NonFinite(), 0u);
    // The 4800 equal zeros fed first must not count as stuck; two equal neighbours can still occur
    // around a sine crest.
    EXPECT_LE(stats.LongestStuckRun(), 2u);
    EXPECT_NEAR(stats.Peak(), 0.5, 1e-3);

    const float broken[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.25f};
    stats.Feed(broken, 3);
    EXPECT_EQ(stats.NonFinite(), 2u);

    std::vector<float> frozen(1000, 0.125f);  // fed in two pieces: the run carries over
    stats.Feed(frozen.data(), 400);
    stats.Feed(frozen.data() + 400, 600);
    EXPECT_EQ(stats.LongestStuckRun(), 1000u);
    // Non-finite samples count here too: 9600 + 3 + 1000 = 10603.
    EXPECT_EQ(stats.Samples(), 2u * 4800u + 3u + 1000u);
}

// A note as Wine plays it: silence, then a 57 Hz sine in both channels (the kick's pitch),
// with a stretch of zeros put into it where a device would drop out.
struct GapCase {
    const char* what;
    std::size_t gapFrames;
    double level;          // the sine's amplitude
    bool bothChannels;     // a dropout silences every channel
    std::uint64_t dropouts;
    std::uint64_t sounds;  // a gap longer than any dropout parts the note in two
};

constexpr std::size_t kSilenceFrames = 4800;
constexpr std::size_t kGapStart = kSilenceFrames + 1200;  // 25 ms into the note

std::vector<float> NoteWithGap(const GapCase& c) {
    const std::size_t frames = kGapStart + c.gapFrames + 9600;
    std::vector<float> samples(frames * 2, 0.0f);
    for (std::size_t f = kSilenceFrames; f < frames; ++f) {
        // The sound goes on underneath the gap, as a device's clock does.
        const float s = static_cast<float>(c.level * std::sin(2.0 * 3.14159265358979 * 57.0 * (f - kSilenceFrames) / 48000.0 + 0.3));
        const bool inGap = f >= kGapStart && f < kGapStart + c.gapFrames;
        samples[2 * f] = inGap ? 0.0f : s;
        samples[2 * f + 1] = inGap && c.bothChannels ? 0.0f : s;
    }
    return samples;
}

TEST(CaptureStats, CountsRunsOfZeroFramesInsideASoundingNoteOnly) {
    const GapCase cases[] = {
        {"no gap", 0, 0.4, true, 0, 1},
        {"31 frames: shorter than a dropout", 31, 0.4, true, 0, 1},
        {"32 frames", 32, 0.4, true, 1, 1},
        {"665 frames, as heard at 128-frame blocks", 665, 0.4, true, 1, 1},
        {"the longest dropout", CaptureStats::kDropoutMaxFrames, 0.4, true, 1, 1},
        {"longer: a pause in the playing", CaptureStats::kDropoutMaxFrames + 1, 0.4, true, 0, 2},
        {"one channel only", 665, 0.4, false, 0, 1},
        {"a fading note below the sounding level", 665, 0.005, true, 0, 0},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> samples = NoteWithGap(c);
        CaptureStats stats;
        // Pieces of an odd length, so frames are split between two calls.
        for (std::size_t i = 0; i < samples.size(); i += 477)
            stats.Feed(samples.data() + i, std::min<std::size_t>(477, samples.size() - i));
        EXPECT_EQ(stats.Frames(), samples.size() / 2);
        EXPECT_EQ(stats.Dropouts(), c.dropouts);
        EXPECT_EQ(stats.Sounds(), c.sounds);
        ASSERT_EQ(stats.RecordedCount(), c.dropouts);
        if (c.dropouts == 1) {
            EXPECT_EQ(stats.RecordedDropouts()[0].startFrame, kGapStart);
            EXPECT_EQ(stats.RecordedDropouts()[0].frames, c.gapFrames);
            EXPECT_EQ(stats.RecordedDropouts()[0].intoSound, kGapStart - kSilenceFrames);
            EXPECT_EQ(stats.LongestDropout(), c.gapFrames);
        }
    }
}

TEST(CaptureStats, EveryDropoutIsCountedAndTheFirstOnesAreKept) {
    GapCase c{"", 100, 0.4, true, 1, 1};
    std::vector<float> samples = NoteWithGap(c);
    // More gaps of growing length further into the same note, 2000 frames apart.
    const std::size_t gaps = CaptureStats::kRecordedDropouts + 4;
    samples.resize((kGapStart + gaps * 2000 + 4800) * 2);
    for (std::size_t f = kGapStart + 100; f < samples.size() / 2; ++f)
        samples[2 * f] = samples[2 * f + 1] = static_cast<float>(0.4 * std::sin(0.0075 * f + 1.0));
    for (std::size_t g = 1; g < gaps; ++g)
        for (std::size_t f = kGapStart + g * 2000; f < kGapStart + g * 2000 + 40 + g; ++f) samples[2 * f] = samples[2 * f + 1] = 0.0f;
    CaptureStats stats;
    stats.Feed(samples.data(), samples.size());
    EXPECT_EQ(stats.Dropouts(), gaps);
    EXPECT_EQ(stats.RecordedCount(), CaptureStats::kRecordedDropouts);
    EXPECT_EQ(stats.LongestDropout(), 100u);
    EXPECT_EQ(stats.RecordedDropouts()[1].startFrame, kGapStart + 2000);
    EXPECT_EQ(stats.RecordedDropouts()[1].frames, 41u);
}

TEST(CaptureStats, CountsStepsAboveTheJumpLimitPerChannel) {
    struct StepCase {
        float step;
        std::uint64_t jumps;  // one step up and one down, in each of the two channels
    } cases[] = {{0.003f, 0}, {0.09f, 0}, {0.11f, 4}, {0.6f, 4}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.step);
        const float samples[] = {0.2f, 0.2f, 0.2f + c.step, 0.2f + c.step, 0.2f, 0.2f};
        CaptureStats stats;
        stats.Feed(samples, 3);  // the second frame split between the calls
        stats.Feed(samples + 3, 3);
        EXPECT_EQ(stats.Jumps(), c.jumps);
    }
}

}  // namespace
