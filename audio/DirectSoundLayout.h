// Sizes and cursor arithmetic of the DirectSound path, and the rule that decides what each
// wake-up of the render thread writes into the looping sound buffer.
//
// The device's mixer does not read the sound buffer a little at a time: Wine's mixer takes 10 ms
// per period and, when its device holds it up, 30 to 50 ms in one go; Windows' mixer also works
// in periods of about 10 ms. A buffer of ten 128-frame blocks (29 ms) is shorter than one such
// step, so the write cursor passed the whole buffer between two wake-ups and the program could
// not tell: it wrote too little, the rest of the pass replayed old sound or silence. So the
// buffer holds at least kMinBufferMs whatever the block size, and the program keeps its sound a
// safety margin ahead of the play cursor that covers the largest step the device has taken.
#pragma once

#include <cstdint>

struct DirectSoundLayout {
    static constexpr int kMinBlocks = 10;
    static constexpr std::uint32_t kMinBufferMs = 250;
    // Wake-ups come at every half block, or at every few half blocks when a pass would otherwise
    // hold more than this many of them.
    static constexpr int kMaxNotifications = 64;
    std::uint32_t m_bufferBytes = 0;  // a whole number of notification spacings
    std::uint32_t m_spacing = 0;      // bytes between two notifications, whole half blocks
    std::uint32_t m_blockBytes = 0;
    std::uint32_t m_bytesPerSecond = 0;
    int m_notifications = 0;
    // The last byte of the i-th spacing, i = 0 .. m_notifications - 1.
    std::uint32_t Position(int i) const { return static_cast<std::uint32_t>(i + 1) * m_spacing - 1; }
};

// `blockFrames` is already limited to 1..8192; `samplesPerSec` is the sound buffer's rate.
DirectSoundLayout DirectSoundLayoutFor(int blockFrames, std::uint32_t samplesPerSec);

// How far a cursor moved in a looping buffer since it was last read.
std::uint32_t CursorAdvance(std::uint32_t newPosition, std::uint32_t lastPosition, std::uint32_t bufferBytes);
// Where the next write starts after `written` bytes at `offset`.
std::uint32_t NextWriteOffset(std::uint32_t offset, std::uint32_t written, std::uint32_t bufferBytes);

// What one wake-up does: clear what the device has played since the last one (so that a late
// write plays silence, never a pass of old sound), then write new sound.
struct WriteAheadStep {
    std::uint32_t m_clearOffset = 0;
    std::uint32_t m_clearBytes = 0;
    std::uint32_t m_writeOffset = 0;
    std::uint32_t m_writeBytes = 0;
    bool m_late = false;  // the device had read past the program's sound
};

// The render thread's write-ahead rule over the cursors the buffer reports. Render thread only.
class DirectSoundWriteAhead {
public:
    // Until the device has shown a larger step, it is taken to read 10 ms at a time.
    static constexpr std::uint32_t kFirstStepMs = 10;

    explicit DirectSoundWriteAhead(const DirectSoundLayout& layout);
    // The buffer was just cleared and plays from `play`; its silence up to the margin is taken
    // as the program's first sound.
    void Start(std::uint32_t play, std::uint32_t write);
    // One wake-up with the cursors read now.
    WriteAheadStep Next(std::uint32_t play, std::uint32_t write);

    // How far ahead of the play cursor the program keeps its sound (the latency it adds).
    std::uint32_t Margin() const;
    std::uint32_t LargestStep() const { return m_largestStep; }
    std::uint64_t LateWakeUps() const { return m_late; }

private:
    DirectSoundLayout m_layout;
    std::uint32_t m_lastPlay = 0;
    std::uint32_t m_gap = 0;          // write cursor - play cursor: what the device holds fixed
    std::uint32_t m_writeOffset = 0;  // where the program's sound ends
    std::uint32_t m_queued = 0;       // bytes of the program's sound from the play cursor on
    std::uint32_t m_largestStep = 0;
    std::uint64_t m_late = 0;
};
