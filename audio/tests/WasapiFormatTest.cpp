/*
 * Checks, from plain numbers and without a device, the calculations for opening and feeding a
 * WASAPI stream.
 */
#include "audio/WasapiFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(WasapiFormat, SharedModeAsksTheAudioEngineToConvertExclusiveModeDoesNot) {
    EXPECT_EQ(WasapiStreamFlags(false), 0x88040000u);  // event callback, PCM conversion, default-quality resampler
    EXPECT_EQ(WasapiStreamFlags(true), 0x00040000u);
}

TEST(WasapiFormat, SharedDurationIsTheBlockInHundredNanosecondUnitsRoundedDown) {
    struct Case { int frames, rate; std::int64_t duration; };
    // Expected values are frames * 10000 / rate, truncated: 8192 * 10000 / 44100 = 1857.6 gives
    // 1857. Rate 0 gives the same 29 as 44100, not a division by zero.
    for (Case c : {Case{128, 44100, 29}, Case{1, 44100, 0}, Case{8192, 44100, 1857}, Case{441, 44100, 100},
                   Case{128, 48000, 26}, Case{128, 0, 29}}) {
        EXPECT_EQ(WasapiSharedDuration(c.frames, c.rate), c.duration) << c.frames << " at " << c.rate;
    }
    // The scale here is frames * 10000000 / rate: 448 frames give 101587.3, expected as 101587.
    EXPECT_EQ(WasapiAlignedDuration(448, 44100), 101587);  // 10.1587 ms
    EXPECT_EQ(WasapiAlignedDuration(441, 44100), 100000);
}

TEST(WasapiFormat, SharedModeWritesOnlyTheFreePartExclusiveModeTheWholeBuffer) {
    struct Case { bool exclusive; std::uint32_t buffer, queued, frames; };
    // Shared mode writes buffer minus queued, 1323 - 882 = 441, and 0 when more is queued than
    // fits, where an unsigned difference would wrap.
    for (Case c : {Case{false, 1323, 0, 1323}, Case{false, 1323, 882, 441}, Case{false, 1323, 1323, 0},
                   Case{false, 1323, 5000, 0}, Case{true, 448, 448, 448}, Case{true, 448, 0, 448}}) {
        EXPECT_EQ(WasapiFramesToWrite(c.exclusive, c.buffer, c.queued), c.frames)
            << c.exclusive << " " << c.buffer << " " << c.queued;
    }
}

TEST(WasapiFormat, StagingHoldsTheLargerOfBlockAndDeviceBufferAtSixteenBytesAFrame) {
    EXPECT_EQ(WasapiStagingBytes(128, 1323), 1323u * 32);
    EXPECT_EQ(WasapiStagingBytes(8192, 1323), 8192u * 32);
    EXPECT_EQ(WasapiStagingBytes(128, 0), 0u);  // a device answer the thread cannot work with
    // One frame above the limit gives 0, not a size clamped to it.
    EXPECT_EQ(WasapiStagingBytes(128, kWasapiMaxBufferFrames + 1), 0u);
}

TEST(WasapiFormat, OnlyAnErrorCodeFromTheFormatCheckCountsAsRefused) {
    EXPECT_EQ(ReadFormatAnswer(0), WasapiFormatAnswer::Supported);
    EXPECT_EQ(ReadFormatAnswer(1), WasapiFormatAnswer::CloseMatch);  // S_FALSE
    // The cast makes the set top bit a negative value, unlike the positive S_FALSE.
    EXPECT_EQ(ReadFormatAnswer(static_cast<std::int32_t>(0x88890008u)), WasapiFormatAnswer::Refused);  // unsupported format
    EXPECT_EQ(ReadFormatAnswer(static_cast<std::int32_t>(0x80070057u)), WasapiFormatAnswer::Refused);  // invalid argument
}

}  // namespace
