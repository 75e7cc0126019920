#include "audio/DirectSoundLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(DirectSoundLayout, AtLeastTenBlocksAndAQuarterSecondWithNotificationsAtWholeHalfBlocks) {
    struct Case {
        int blockFrames;
        std::uint32_t rate;
        std::uint32_t bufferBytes, spacing;
        int notifications;
    } cases[] = {
        {128, 44100, 45056, 1024, 44},   // 173 half blocks make a quarter second: every fourth notifies
        {256, 44100, 45056, 1024, 44},   // 87 half blocks, every second one notifies
        {128, 48000, 48128, 1024, 47},
        {2048, 44100, 81920, 4096, 20},  // ten blocks are longer: the buffer of ten blocks, 20 halves
        {8192, 44100, 327680, 16384, 20},
        {16, 44100, 44352, 704, 63},
        {1, 44100, 44288, 692, 64},
        {3, 44100, 44544, 696, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockFrames);
        const DirectSoundLayout layout = DirectSoundLayoutFor(c.blockFrames, c.rate);
        EXPECT_EQ(layout.m_bufferBytes, c.bufferBytes);
        EXPECT_EQ(layout.m_spacing, c.spacing);
        EXPECT_EQ(layout.m_notifications, c.notifications);
        EXPECT_EQ(layout.Position(0), c.spacing - 1);
        EXPECT_EQ(layout.Position(c.notifications - 1), c.bufferBytes - 1);
    }
}

TEST(DirectSoundLayout, EveryBlockSizeGivesWholeBlocksAQuarterSecondAndAtMost64Notifications) {
    for (int frames = 1; frames <= 8192; frames += frames < 300 ? 1 : 37) {
        const DirectSoundLayout layout = DirectSoundLayoutFor(frames, 44100);
        const std::uint32_t block = static_cast<std::uint32_t>(frames) * 4;
        ASSERT_EQ(layout.m_bufferBytes % block, 0u) << frames;
        ASSERT_GE(layout.m_bufferBytes, std::max(10 * block, 44100u)) << frames;
        ASSERT_EQ(layout.m_spacing * static_cast<std::uint32_t>(layout.m_notifications), layout.m_bufferBytes) << frames;
        ASSERT_EQ(layout.m_spacing % (block / 2), 0u) << frames;
        ASSERT_LE(layout.m_notifications, DirectSoundLayout::kMaxNotifications) << frames;
        // No more than one notification spacing of whole blocks beyond what is needed.
        ASSERT_LT(layout.m_bufferBytes, std::max(10 * block, 44100u) + layout.m_spacing + block) << frames;
    }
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

// A device that moves its cursors by the given steps, one wake-up each, with its write cursor a
// fixed gap ahead of its play cursor (Wine's is 10 ms). After every wake-up the program's sound
// must reach from the write cursor to the margin ahead of the play cursor, written piece after
// piece without holes, and what was played must be cleared.
struct DeviceCase {
    const char* what;
    std::uint32_t gap;
    std::vector<std::uint32_t> steps;
    // Wake-ups that find the device past the program's sound: one for each step that is larger
    // than any before it by more than a notification spacing.
    std::uint64_t late;
    std::uint32_t largestStep;   // what the margin covers at the end
};

TEST(DirectSoundWriteAhead, KeepsItsSoundAheadOfTheDeviceByItsLargestStep) {
    const DirectSoundLayout layout = DirectSoundLayoutFor(128, 44100);  // 45056 bytes, notified every 1024
    const std::uint32_t tenMs = 1764;
    const DeviceCase cases[] = {
        {"a steady device, 10 ms a period", tenMs, std::vector<std::uint32_t>(300, tenMs), 0, tenMs},
        {"half blocks, as Windows notifies", 1024, std::vector<std::uint32_t>(500, 256), 0, tenMs},
        {"Wine held up by its device: 30 to 50 ms at once, first taken at 10 ms", tenMs,
         {tenMs, 5644, 7056, 5644, 8820, 7056, 5644, 7056, 8820, 5644, 7056, 5644, 8820, 7056, 5644, 7056}, 3, 8820},
        {"wake-ups without movement", tenMs, {0, 0, tenMs, 0, 0, tenMs, 0}, 0, tenMs},
        {"a stall of most of the buffer", tenMs, {tenMs, tenMs, 40000, tenMs, tenMs, tenMs}, 1, 40000},
    };
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.what);
        DirectSoundWriteAhead rule(layout);
        const std::uint32_t size = layout.m_bufferBytes;
        std::uint32_t play = 1000;  // anywhere: the cursors wrap around the buffer many times
        rule.Start(play, NextWriteOffset(play, c.gap, size));
        std::uint32_t end = NextWriteOffset(play, rule.Margin(), size);  // where the program's sound ends
        for (std::uint32_t move : c.steps) {
            const std::uint32_t last = play;
            play = NextWriteOffset(play, move, size);
            const std::uint32_t write = NextWriteOffset(play, c.gap, size);
            const WriteAheadStep step = rule.Next(play, write);
            EXPECT_EQ(step.m_clearOffset, last);
            EXPECT_EQ(step.m_clearBytes, move);
            // Written on from where the sound ended, or, when late, from the write cursor.
            EXPECT_EQ(step.m_writeOffset, step.m_late ? write : end);
            end = NextWriteOffset(step.m_writeOffset, step.m_writeBytes, size);
            const std::uint32_t ahead = CursorAdvance(end, play, size);
            EXPECT_EQ(ahead, rule.Margin());
            EXPECT_GE(ahead, c.gap + std::min(rule.LargestStep(), size / 2));
            EXPECT_EQ(step.m_writeBytes % 4, 0u);
        }
        EXPECT_EQ(rule.LateWakeUps(), c.late);
        EXPECT_EQ(rule.LargestStep(), c.largestStep);
    }
}

TEST(DirectSoundWriteAhead, TheMarginStaysWithinThreeQuartersOfTheBuffer) {
    const DirectSoundLayout layout = DirectSoundLayoutFor(2048, 44100);  // 81920 bytes
    DirectSoundWriteAhead rule(layout);
    rule.Start(0, 1764);
    EXPECT_EQ(rule.Margin(), 1764u + 1764u + layout.m_spacing);  // before any step: 10 ms is assumed
    rule.Next(80000, 81764);  // the device moved 98 % of the buffer at once
    EXPECT_EQ(rule.Margin(), 81920u / 4 * 3);
    // The sound never reaches around into the part that is cleared next.
    const WriteAheadStep step = rule.Next(1000, 2764);
    EXPECT_LE(CursorAdvance(NextWriteOffset(step.m_writeOffset, step.m_writeBytes, 81920), 1000, 81920), 81920u / 4 * 3);
}

}  // namespace
