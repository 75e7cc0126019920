/*
 * Checks the sizes and the wrap-around offsets of a DirectSound ring buffer by arithmetic alone,
 * with no device opened.
 */
#include "audio/DirectSoundLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(DirectSoundLayout, TenBlocksWithANotificationAtTheEndOfEveryHalfBlock) {
    // 128 frames of 4 bytes make a 512-byte block and ten blocks make 5120; each position is the
    // last byte of a 256-byte half block.
    DirectSoundLayout layout = DirectSoundLayoutFor(128);
    EXPECT_EQ(layout.m_bufferBytes, 5120u);
    EXPECT_EQ(layout.m_positions.front(), 255u);
    EXPECT_EQ(layout.m_positions[1], 511u);
    EXPECT_EQ(layout.m_positions.back(), 5119u);
    EXPECT_EQ(DirectSoundLayoutFor(8192).m_bufferBytes, 327680u);
}

TEST(DirectSoundLayout, CursorArithmeticWrapsAroundTheBuffer) {
    struct Case { std::uint32_t next, last, advance; };
    // From 5000 to 50 the cursor covers 120 bytes up to the end plus 50 more, so 170.
    for (Case c : {Case{300, 100, 200}, Case{100, 100, 0}, Case{50, 5000, 170}, Case{0, 5119, 1}}) {
        EXPECT_EQ(CursorAdvance(c.next, c.last, 5120), c.advance) << c.next << " " << c.last;
    }
    EXPECT_EQ(NextWriteOffset(5000, 120, 5120), 0u);
    EXPECT_EQ(NextWriteOffset(5000, 200, 5120), 80u);
    EXPECT_EQ(NextWriteOffset(100, 200, 5120), 300u);
}

}  // namespace
