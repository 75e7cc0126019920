/*
 * Checks how StagingBuffer turns fixed-size rendered blocks into pulls of any byte count. A pull
 * copies from the leftover of the last block and calls the render source for more whenever that
 * runs out, so a successful pull ends with data still waiting. Counting sources make lost,
 * repeated or reordered samples visible. Allocate must succeed before a pull can render; without
 * storage a pull gives silence.
 */
#include "audio/StagingBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Numbers every rendered sample 1, 2, 3, ... so each byte of output tells which block and
// which position it came from.
struct CountingSource {
    int calls = 0;
    std::int16_t next = 1;
    static int Render(void* context, std::int16_t* destination, int frames) {
        auto* self = static_cast<CountingSource*>(context);
        ++self->calls;
        // A frame is two samples, left and right, so a block of 4 frames takes 8 numbers; the next
        // call goes on from there.
        for (int i = 0; i < frames * 2; ++i) destination[i] = self->next++;
        return frames;
    }
    RenderSource Source() { return RenderSource{&CountingSource::Render, this}; }
};

std::vector<std::int16_t> PullSamples(StagingBuffer& staging, std::size_t bytes) {
    // Filling with -1 first makes any sample that Pull fails to write stand out, since neither the
    // counting source nor silence produces it here.
    std::vector<std::int16_t> out(bytes / 2, -1);
    staging.Pull(reinterpret_cast<std::uint8_t*>(out.data()), bytes);
    return out;
}

std::vector<std::int16_t> Counting(std::int16_t first, std::size_t count) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>(first + i);
    return out;
}

class StagingBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        staging.SetSource(source.Source());
        // The second argument is in bytes: 4 frames times 40 gives 160, room for ten blocks of 16
        // bytes.
        ASSERT_TRUE(staging.Allocate(kBlockFrames, kBlockFrames * 40));
    }
    static constexpr int kBlockFrames = 4;  // 16 bytes, 8 samples per block
    CountingSource source;
    StagingBuffer staging;
};

TEST_F(StagingBufferTest, FirstPullRendersAndKeepsTheRestAtTheFront) {
    EXPECT_EQ(PullSamples(staging, 6), Counting(1, 3));
    EXPECT_EQ(source.calls, 1);
    // One block is 16 bytes and 6 were taken, so 10 remain. They must lie at the start of the
    // storage, holding samples 4 to 8.
    EXPECT_EQ(staging.Leftover(), 10u);
    std::vector<std::int16_t> front(5);
    std::memcpy(front.data(), staging.Storage(), 10);
    EXPECT_EQ(front, Counting(4, 5));
}

TEST_F(StagingBufferTest, PartialPullsContinueWhereTheLastOneStopped) {
    std::vector<std::int16_t> all;
    for (std::size_t bytes : {2u, 6u, 4u, 10u, 2u}) {
        auto part = PullSamples(staging, bytes);
        all.insert(all.end(), part.begin(), part.end());
    }
    // The pulls add up to 24 bytes, or 12 samples. Two blocks give 32 bytes, which leaves 8, and
    // the fourth pull crosses from the first block into the second.
    EXPECT_EQ(all, Counting(1, 12));
    EXPECT_EQ(source.calls, 2);
    EXPECT_EQ(staging.Leftover(), 8u);
}

TEST_F(StagingBufferTest, PullOfExactlyTheLeftoverRendersTheNextBlockBeforeReturning) {
    PullSamples(staging, 6);
    ASSERT_EQ(staging.Leftover(), 10u);
    EXPECT_EQ(PullSamples(staging, 10), Counting(4, 5));
    EXPECT_EQ(source.calls, 2);
    // Taking the last 10 bytes triggers the next render at once, so a full block waits before
    // anyone asks for it.
    EXPECT_EQ(staging.Leftover(), 16u);
    EXPECT_EQ(PullSamples(staging, 2), Counting(9, 1));
}

TEST_F(StagingBufferTest, PullOfWholeBlocksAlwaysLeavesAFullBlock) {
    EXPECT_EQ(PullSamples(staging, 48), Counting(1, 24));
    // 48 bytes use up three blocks, and the fourth call refills the emptied buffer.
    EXPECT_EQ(source.calls, 4);
    EXPECT_EQ(staging.Leftover(), 16u);
}

TEST_F(StagingBufferTest, EveryBlockIsClearedBeforeRendering) {
    struct PartialSource {  // writes only the first sample of a block
        static int Render(void*, std::int16_t* destination, int frames) {
            destination[0] = 7;
            return frames;
        }
    };
    StagingBuffer partial(RenderSource{&PartialSource::Render, nullptr});
    ASSERT_TRUE(partial.Allocate(kBlockFrames, kBlockFrames * 40));
    std::vector<std::int16_t> expected(16, 0);
    // 32 bytes span two blocks of 8 samples, so the 7 shows up at 0 and 8; everything between must
    // be zero from the clearing.
    expected[0] = expected[8] = 7;
    EXPECT_EQ(PullSamples(partial, 32), expected);
}

TEST(StagingBufferLimits, RefusesBlockSizesTheRenderCallCannotServe) {
    StagingBuffer staging;
    // The storage of 1 << 20 bytes is ample, so only the frame count can cause the refusal; 8192
    // is the largest accepted.
    for (int frames : {0, -5, 8193}) EXPECT_FALSE(staging.Allocate(frames, 1 << 20)) << frames;
    // 128 frames need 512 bytes, one more than offered.
    EXPECT_FALSE(staging.Allocate(128, 511));  // storage smaller than one block
    EXPECT_FALSE(staging.IsHeld());
    EXPECT_TRUE(staging.Allocate(8192, 8192 * 40));
}

TEST(StagingBufferLimits, WithoutStorageAPullWritesSilence) {
    CountingSource source;
    StagingBuffer staging(source.Source());
    EXPECT_EQ(PullSamples(staging, 8), std::vector<std::int16_t>(4, 0));
    EXPECT_EQ(source.calls, 0);
}

TEST(StagingBufferLimits, ReleaseEmptiesTheBuffer) {
    CountingSource source;
    StagingBuffer staging(source.Source());
    ASSERT_TRUE(staging.Allocate(4, 160));
    // Leaves 10 bytes waiting, so the leftover of 0 below comes from Release and not from an
    // unused buffer.
    PullSamples(staging, 6);
    staging.Release();
    EXPECT_FALSE(staging.IsHeld());
    EXPECT_EQ(staging.Leftover(), 0u);
    EXPECT_EQ(staging.StorageBytes(), 0u);
}

}  // namespace
