/*
 * Checks a fixed-length capture buffer that stores a mono mix of stereo frames and tells an
 * observer when it has grown. Create provides the buffer, and Arm and RequestRestart leave
 * requests that BeginBlock carries out. Store then fills frame by frame, and EndBlock counts
 * frames towards the next notification.
 */
#include "engine/WaveCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct CountingObserver : CaptureObserver {
    int calls = 0;
    void CaptureGrew() override { ++calls; }
};

class WaveCaptureTest : public ::testing::Test {
protected:
    // BeginBlock has to follow Arm, because the request only takes effect there; the tests then
    // start with an enabled capture at index 0.
    void SetUp() override {
        ASSERT_TRUE(capture.Create());
        capture.Arm(true);
        capture.BeginBlock();
    }
    WaveCapture capture;
};

// Create is not called, so reads give zero and Snapshot reports false.
TEST(WaveCaptureWithoutBuffer, EveryOperationDoesNothing) {
    WaveCapture capture;
    capture.Arm(true);
    capture.BeginBlock();
    capture.Store(0.5, 0.5);
    capture.Clear();
    std::vector<double> copy;
    EXPECT_FALSE(capture.Exists());
    EXPECT_EQ(capture.Length(), 0);
    EXPECT_EQ(capture.WriteIndex(), 0);
    EXPECT_EQ(capture.Sample(0), 0.0);
    EXPECT_FALSE(capture.Snapshot(copy));
}

TEST_F(WaveCaptureTest, StoresTheMonoFoldLimitedToUnitRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inputs[][2] = {{0.5, 0.25}, {1.0, 1.0}, {-1.0, -0.9}, {nan, 0.1}, {INFINITY, 0.0}};
    // The mix is (left + right) / 1.41421356: 2.0 gives 1.414 and is cut to 1, while -1.9 gives
    // -1.34 and is cut to -1. Infinity becomes 0, not 1, and still uses up a frame.
    const double expected[] = {0.75 / 1.41421356, 1.0, -1.0, 0.0, 0.0};
    for (const auto& in : inputs) capture.Store(in[0], in[1]);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(capture.Sample(i), expected[i]) << "frame " << i;
    EXPECT_EQ(capture.WriteIndex(), 5);
}

TEST_F(WaveCaptureTest, AFullBufferOverwritesItsLastSlot) {
    for (int i = 0; i < kCaptureLength + 10; ++i) capture.Store(i * 1e-6, 0.0);
    EXPECT_EQ(capture.WriteIndex(), kCaptureLength - 1);
    EXPECT_DOUBLE_EQ(capture.Sample(kCaptureLength - 2), (kCaptureLength - 2) * 1e-6 / 1.41421356);
    // The last store has i = kCaptureLength + 9, and it is the one that remains in the final slot.
    EXPECT_DOUBLE_EQ(capture.Sample(kCaptureLength - 1), (kCaptureLength + 9) * 1e-6 / 1.41421356);
}

TEST_F(WaveCaptureTest, ClearKeepsIndexAndFlagWhileRestartAndArmStartOver) {
    capture.Store(0.5, 0.5);
    capture.Store(0.5, 0.5);
    capture.Clear();
    EXPECT_EQ(capture.Sample(0), 0.0);
    EXPECT_EQ(capture.WriteIndex(), 2);
    EXPECT_TRUE(capture.Enabled());

    capture.RequestRestart();
    EXPECT_EQ(capture.WriteIndex(), 2) << "the audio thread restarts at its next block";
    capture.BeginBlock();
    EXPECT_EQ(capture.WriteIndex(), 0);

    capture.Store(0.5, 0.5);
    capture.Arm(false);
    capture.BeginBlock();
    capture.Store(0.5, 0.5);
    // The 0.5 pair stored before disarming is gone too, so carrying out the Arm request also wipes
    // the samples.
    EXPECT_EQ(capture.Sample(0), 0.0);
    EXPECT_EQ(capture.WriteIndex(), 0);
    EXPECT_FALSE(capture.Enabled());
}

TEST_F(WaveCaptureTest, ObserverHearsOfGrowthAtMostOncePerSpacingWhileNotesSound) {
    CountingObserver observer;
    capture.SetObserver(&observer);
    for (int block = 0; block < 100; ++block) capture.EndBlock(128, false);
    EXPECT_EQ(observer.calls, 0);
    for (int block = 0; block < 115; ++block) capture.EndBlock(128, true);
    // 11 blocks make 1408 frames and 12 make 1536. The count starts again from zero after each
    // call and ignores the silent blocks; carrying the remainder over would give ten calls for 115
    // × 128 = 14720 frames.
    EXPECT_EQ(observer.calls, 9) << "every 12th block of 128 frames passes 1470 frames";
    capture.Arm(false);
    capture.EndBlock(8192, true);
    EXPECT_EQ(observer.calls, 9);
    // The observer is destroyed before the fixture's capture, so it is detached first.
    capture.SetObserver(nullptr);
}

}  // namespace
