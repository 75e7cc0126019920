#include "audio/DirectSoundLayout.h"

#include "audio/OutputSettings.h"

#include <algorithm>

namespace {

std::uint32_t CeilDiv(std::uint32_t a, std::uint32_t b) { return (a + b - 1) / b; }

std::uint32_t WholeFrames(std::uint32_t bytes) { return bytes / kBytesPerFrame * kBytesPerFrame; }

std::uint32_t BytesIn(std::uint32_t bytesPerSecond, std::uint32_t milliseconds) {
    return static_cast<std::uint32_t>(std::uint64_t{bytesPerSecond} * milliseconds / 1000);
}

}  // namespace

DirectSoundLayout DirectSoundLayoutFor(int blockFrames, std::uint32_t samplesPerSec) {
    DirectSoundLayout layout;
    layout.m_blockBytes = static_cast<std::uint32_t>(blockFrames) * kBytesPerFrame;
    layout.m_bytesPerSecond = samplesPerSec * kBytesPerFrame;
    // The buffer and the notification spacing (when it is more than a half block) are whole
    // blocks, so both are whole frames whatever the block size.
    const std::uint32_t halfBlock = layout.m_blockBytes / 2;
    const std::uint32_t least = std::max(layout.m_blockBytes * DirectSoundLayout::kMinBlocks,
                                         BytesIn(layout.m_bytesPerSecond, DirectSoundLayout::kMinBufferMs));
    std::uint32_t halves = CeilDiv(least, halfBlock);
    std::uint32_t perNotification = CeilDiv(halves, DirectSoundLayout::kMaxNotifications);
    if (perNotification > 1 && perNotification % 2 != 0) ++perNotification;
    const std::uint32_t unit = perNotification > 1 ? perNotification : 2;
    halves = CeilDiv(halves, unit) * unit;
    layout.m_spacing = perNotification * halfBlock;
    layout.m_notifications = static_cast<int>(halves / perNotification);
    layout.m_bufferBytes = halves * halfBlock;
    return layout;
}

std::uint32_t CursorAdvance(std::uint32_t newPosition, std::uint32_t lastPosition, std::uint32_t bufferBytes) {
    // In 4096 bytes, from 3000 to 200 is 1296; equal positions count as 0, not a full lap.
    return newPosition >= lastPosition ? newPosition - lastPosition : newPosition + bufferBytes - lastPosition;
}

std::uint32_t NextWriteOffset(std::uint32_t offset, std::uint32_t written, std::uint32_t bufferBytes) {
    std::uint32_t next = offset + written;
    // One subtraction is enough while offset is below bufferBytes and written is at most
    // bufferBytes.
    return next >= bufferBytes ? next - bufferBytes : next;
}

DirectSoundWriteAhead::DirectSoundWriteAhead(const DirectSoundLayout& layout) : m_layout(layout) {}

void DirectSoundWriteAhead::Start(std::uint32_t play, std::uint32_t write) {
    m_lastPlay = play;
    m_gap = CursorAdvance(write, play, m_layout.m_bufferBytes);
    m_largestStep = WholeFrames(BytesIn(m_layout.m_bytesPerSecond, kFirstStepMs));
    // The cleared buffer counts as sound up to the margin: the output starts with that much
    // silence, and the first wake-up writes on after it.
    m_queued = Margin();
    m_writeOffset = NextWriteOffset(play, m_queued, m_layout.m_bufferBytes);
}

std::uint32_t DirectSoundWriteAhead::Margin() const {
    // The device's fixed part, its largest step and one wake-up spacing (the cursor may stop
    // just short of a notification); never so much that the sound reaches around the buffer
    // into what is being cleared.
    const std::uint32_t wanted = m_gap + m_largestStep + m_layout.m_spacing;
    return WholeFrames(std::min(wanted, m_layout.m_bufferBytes / 4 * 3));
}

WriteAheadStep DirectSoundWriteAhead::Next(std::uint32_t play, std::uint32_t write) {
    const std::uint32_t bytes = m_layout.m_bufferBytes;
    WriteAheadStep step;
    const std::uint32_t played = CursorAdvance(play, m_lastPlay, bytes);
    step.m_clearOffset = m_lastPlay;
    step.m_clearBytes = played;
    m_lastPlay = play;
    m_gap = CursorAdvance(write, play, bytes);
    m_largestStep = std::max(m_largestStep, played);
    // What is left of the program's sound ahead of the play cursor; the device may only be
    // given sound beyond its write cursor.
    if (played + m_gap > m_queued) {
        step.m_late = true;
        ++m_late;
        m_writeOffset = write;
        m_queued = m_gap;
    } else {
        m_queued -= played;
    }
    const std::uint32_t margin = Margin();
    step.m_writeOffset = m_writeOffset;
    step.m_writeBytes = margin > m_queued ? WholeFrames(margin - m_queued) : 0;
    m_writeOffset = NextWriteOffset(m_writeOffset, step.m_writeBytes, bytes);
    m_queued += step.m_writeBytes;
    return step;
}
