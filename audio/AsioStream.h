// The portable half of the ASIO host: what one buffer switch does with the staging storage and
// the driver's output buffers, the conversion of the engine's 16-bit samples to the driver's
// sample types, the checks on the driver's buffer sizes and the answers to its messages.
#pragma once

#include "audio/AsioInterface.h"
#include "audio/AsioLineMap.h"
#include "audio/StagingBuffer.h"

#include <atomic>
#include <cstdint>

// Bytes one sample of `type` takes in a driver buffer; 0 for a type the host does not know.
int AsioSampleBytes(AsioSampleType type);

// Any thread. Writes `frames` samples of one output buffer of sample type `type` from the
// interleaved stereo `frames` at `stereo`. `line` picks the engine channel (1 left, 2 right);
// with 0 the buffer is left as it is. Big-endian types are written as silence whatever the line
// (the program runs on little-endian machines only and never built a path for them); unknown
// types are not touched.
void WriteAsioChannel(void* destination, AsioSampleType type, const std::int16_t* stereo, int frames, int line);

// What the driver's getBufferSize said.
struct AsioBufferSizes {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t preferred = 0;
    std::int32_t granularity = 0;
};

// GUI thread. The staging capacity in frames for blocks of `blockFrames` (1..8192) and the
// driver's sizes, or 0 when the driver's preferred size cannot be played: every buffer switch
// renders one block of the preferred size, and one render call holds at most 8192 frames. A
// maximum below the preferred size (a driver's mistake) must not let the first fill run past
// the storage, and one above 8192 is never used.
int AsioStagingCapacity(const AsioBufferSizes& sizes, int blockFrames);

// Any thread. The host's answer to asioMessage(selector, value).
std::int32_t AsioMessageAnswer(std::int32_t selector, std::int32_t value);

// One run of the driver: its output buffers in creation order and the staging rule that fills
// them. The GUI thread prepares and ends a run; the driver's thread calls Switch.
class AsioStream {
public:
    static constexpr int kMaxOutputs = 32;

    explicit AsioStream(StagingBuffer& staging) : m_staging(staging) {}

    // GUI thread, while no callback can run. Allocates the staging storage (capacity × 8 bytes)
    // and forgets the outputs of an earlier run. False when it could not be allocated.
    bool Prepare(int blockFrames, int preferredFrames, int capacityFrames, const AsioLineMap* lines);
    // GUI thread, before Start. One created output buffer: the driver's two halves and the
    // channel's sample type. Outputs past 32 are ignored.
    void AddOutput(void* half0, void* half1, AsioSampleType type);
    // GUI thread. From now on Switch renders and fills the outputs.
    void Start();
    // GUI thread, before the driver is stopped: a later Switch renders nothing and writes
    // silence into the driver's buffers, which are still its own until they are disposed.
    void StopRendering() { m_rendering.store(false); }
    // GUI thread, before the buffers are disposed: a later Switch touches nothing at all.
    void EndBuffers() { m_buffersLive.store(false); }
    // GUI thread. True when no Switch is running; after StopRendering/EndBuffers, once it is
    // true no Switch will touch the staging storage (or the buffers) again.
    bool Idle() const { return m_inside.load() == 0; }
    // GUI thread, after EndBuffers and Idle: frees the staging storage.
    void Release();

    // The driver's thread. One buffer switch into half `index` (only its low bit counts: the
    // driver has two halves). `ready`, when not null, is told that the outputs are filled.
    // Allocates nothing and blocks on nothing but the render call's engine lock.
    void Switch(std::int32_t index, AsioDriver* ready);

    int Leftover() const { return m_leftover; }
    int OutputCount() const { return m_outputCount; }
    int PreferredFrames() const { return m_preferred; }

private:
    struct Output {
        void* halves[2];
        AsioSampleType type;
    };
    void WriteSilence(int half);

    StagingBuffer& m_staging;
    const AsioLineMap* m_lines = nullptr;
    Output m_outputs[kMaxOutputs]{};
    int m_outputCount = 0;
    int m_blockFrames = 0;
    int m_preferred = 0;
    int m_capacity = 0;
    int m_leftover = 0;  // frames of rendered sound at the front of the storage
    std::atomic<bool> m_rendering{false};
    std::atomic<bool> m_buffersLive{false};
    std::atomic<int> m_inside{0};  // Switch calls under way
};
