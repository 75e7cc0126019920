/*
 * Works out the DirectSound ring buffer in half blocks, with a notification on the last byte of
 * each, and does the wrapping arithmetic for its byte offsets.
 */
#include "audio/DirectSoundLayout.h"

#include "audio/OutputSettings.h"

DirectSoundLayout DirectSoundLayoutFor(int blockFrames) {
    DirectSoundLayout layout;
    const std::uint32_t halfBlock = static_cast<std::uint32_t>(blockFrames) * kBytesPerFrame / 2;
    layout.m_bufferBytes = halfBlock * DirectSoundLayout::kNotifications;
    for (int i = 0; i < DirectSoundLayout::kNotifications; ++i)
        layout.m_positions[i] = static_cast<std::uint32_t>(i + 1) * halfBlock - 1;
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
