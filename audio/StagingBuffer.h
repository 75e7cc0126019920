// The one staging buffer between the engine's render call and whichever back end is open. The
// back end asks for sound in its own amounts; the buffer renders blocks of a fixed frame count
// and keeps what the device did not take yet at the front of its storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Where blocks come from: the engine's render call in the program, a fake in tests. `render`
// writes exactly `frames` interleaved 16-bit stereo frames and returns the frame count. It runs
// on the audio thread.
struct RenderSource {
    int (*render)(void* context, std::int16_t* destination, int frames) = nullptr;
    void* context = nullptr;
};

class StagingBuffer {
public:
    explicit StagingBuffer(RenderSource source = {}) : m_source(source) {}

    // GUI thread, only while no audio thread runs.
    void SetSource(RenderSource source) { m_source = source; }
    // GUI thread, only while no audio thread runs. Allocates zeroed storage of `storageBytes`
    // for blocks of `blockFrames` (1..8192) and empties the buffer. Refuses (and holds nothing)
    // when the storage could not hold one block.
    bool Allocate(int blockFrames, std::size_t storageBytes);
    // GUI thread, only after the audio thread has ended.
    void Release();
    // Audio thread. Forgets what is left over, e.g. after the device lost its buffer.
    void Discard() { m_leftover = 0; }

    // Audio thread. Fills `bytes` bytes of `destination`, first with what is left over, then
    // with new blocks; a new block is rendered as soon as the buffer runs empty, also on the
    // last byte of a request. Without storage or source it writes silence.
    void Pull(std::uint8_t* destination, std::size_t bytes);

    // Audio thread. For a path with its own rule over the same storage (ASIO counts frames):
    // clears `frames` frames at `destination` inside the storage and renders them there.
    void RenderInto(std::int16_t* destination, int frames);
    // Audio thread. The storage as interleaved 16-bit stereo samples; null when none is held.
    std::int16_t* Samples() { return m_storage.get(); }

    bool IsHeld() const { return m_storage != nullptr; }
    std::size_t Leftover() const { return m_leftover; }
    std::size_t StorageBytes() const { return m_storageBytes; }
    int BlockFrames() const { return m_blockFrames; }
    const std::uint8_t* Storage() const { return m_bytes; }

private:
    void RenderBlock();

    RenderSource m_source;
    std::unique_ptr<std::int16_t[]> m_storage;  // 16-bit samples, so the render call gets aligned room
    std::uint8_t* m_bytes = nullptr;
    std::size_t m_storageBytes = 0;
    std::size_t m_leftover = 0;  // bytes of unread sound at the front of the storage
    int m_blockFrames = 0;
};
