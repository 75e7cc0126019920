// Sizes and cursor arithmetic of the DirectSound path: a looping buffer of ten render blocks
// with a notification at the last byte of every half block.
#pragma once

#include <array>
#include <cstdint>

struct DirectSoundLayout {
    static constexpr int kBlocks = 10;
    static constexpr int kNotifications = 20;
    std::uint32_t m_bufferBytes = 0;  // also the size of the staging storage
    std::array<std::uint32_t, kNotifications> m_positions{};
};

// `blockFrames` is already limited to 1..8192.
DirectSoundLayout DirectSoundLayoutFor(int blockFrames);

// How far a cursor moved in a looping buffer since it was last read.
std::uint32_t CursorAdvance(std::uint32_t newPosition, std::uint32_t lastPosition, std::uint32_t bufferBytes);
// Where the next write starts after `written` bytes at `offset`.
std::uint32_t NextWriteOffset(std::uint32_t offset, std::uint32_t written, std::uint32_t bufferBytes);
