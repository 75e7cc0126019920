/*
 * Turns the engine's interleaved 16-bit stereo into an ASIO driver's sample types, one buffer half
 * at a time. AsioStagingCapacity sizes the storage that Prepare allocates, AddOutput registers the
 * channels, and Start sets the two flags that Switch reads. Each rendering Switch tops up the
 * storage, converts one half for the registered outputs, moves the rest to the front and renders
 * ahead. To end a run, both flags are cleared and Idle must be true before Release, because Switch
 * uses the storage on the driver's thread.
 */
#include "audio/AsioStream.h"

#include "model/EngineDimensions.h"

#include <algorithm>
#include <cstring>

int AsioSampleBytes(AsioSampleType type) {
    switch (type) {
    case kAsioInt16Msb:
    case kAsioInt16Lsb: return 2;
    case kAsioInt24Msb:
    case kAsioInt24Lsb: return 3;
    case kAsioInt32Msb:
    case kAsioFloat32Msb:
    case kAsioInt32Msb16:
    case kAsioInt32Msb18:
    case kAsioInt32Msb20:
    case kAsioInt32Msb24:
    case kAsioInt32Lsb:
    case kAsioFloat32Lsb:
    case kAsioInt32Lsb16:
    case kAsioInt32Lsb18:
    case kAsioInt32Lsb20:
    case kAsioInt32Lsb24: return 4;
    case kAsioFloat64Msb:
    case kAsioFloat64Lsb: return 8;
    default: return 0;
    }
}

namespace {

// Relies on the numeric order of the sample types: the big-endian ones lie between these two.
bool IsBigEndian(AsioSampleType type) { return type >= kAsioInt16Msb && type <= kAsioInt32Msb24; }

template <class T>
void Put(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);  // the machine is little-endian, as the types ask
}

}  // namespace

// Any thread.
void WriteAsioChannel(void* destination, AsioSampleType type, const std::int16_t* stereo, int frames, int line) {
    const int bytes = AsioSampleBytes(type);
    if (bytes == 0 || frames <= 0 || !destination) return;
    auto* out = static_cast<std::uint8_t*>(destination);
    if (IsBigEndian(type)) {
        std::memset(out, 0, static_cast<std::size_t>(bytes) * frames);
        return;
    }
    if (line != 1 && line != 2) return;
    const std::int16_t* in = stereo + (line - 1);
    for (int i = 0; i < frames; ++i, in += 2, out += bytes) {
        const std::int16_t sample = *in;
        const std::int32_t wide = sample;
        switch (type) {
        case kAsioInt16Lsb: Put(out, sample); break;
        case kAsioInt24Lsb:
            // The 16-bit sample in the upper two bytes: a plain shift, the low byte kept whole.
            out[0] = 0;
            // Sample 0x1234 becomes the bytes 00 34 12, lowest first.
            out[1] = static_cast<std::uint8_t>(sample & 0xff);
            out[2] = static_cast<std::uint8_t>((sample >> 8) & 0xff);
            break;
        // Shifted as unsigned, since a left shift of a negative number was undefined before C++20;
        // -1 becomes 0xFFFF0000.
        case kAsioInt32Lsb: Put(out, static_cast<std::int32_t>(static_cast<std::uint32_t>(wide) << 16)); break;
        case kAsioFloat32Lsb: Put(out, static_cast<float>(sample) / 32768.0f); break;
        case kAsioFloat64Lsb: Put(out, static_cast<double>(sample) / 32768.0); break;
        // The container types hold 16, 18, 20 or 24 significant bits right-aligned.
        case kAsioInt32Lsb16: Put(out, wide); break;
        case kAsioInt32Lsb18: Put(out, wide * 4); break;
        case kAsioInt32Lsb20: Put(out, wide * 16); break;
        case kAsioInt32Lsb24: Put(out, wide * 256); break;
        default: return;
        }
    }
}

int AsioStagingCapacity(const AsioBufferSizes& sizes, int blockFrames) {
    if (sizes.preferred < 1 || sizes.preferred > kMaxRenderFrames) return 0;
    if (blockFrames < 1 || blockFrames > kMaxRenderFrames) return 0;
    // Switch adds a block as long as it holds no more than the preferred size, so it can reach
    // that size plus one block. Preferred 512, maximum 256 and blocks of 1024 give 512 + 1024 =
    // 1536.
    const int maximum = std::min<std::int32_t>(std::max(sizes.maximum, sizes.preferred), kMaxRenderFrames);
    return maximum + blockFrames;
}

std::int32_t AsioMessageAnswer(std::int32_t selector, std::int32_t value) {
    switch (selector) {
    // Supported means only that the selector is known: kAsioSupportsTimeCode gets 1 here, yet 0
    // when it is sent itself.
    case kAsioSelectorSupported:
        switch (value) {
        case kAsioEngineVersion:
        case kAsioResetRequest:
        case kAsioResyncRequest:
        case kAsioLatenciesChanged:
        case kAsioSupportsTimeInfo:
        case kAsioSupportsTimeCode:
        case 10: return 1;
        default: return 0;
        }
    case kAsioEngineVersion: return 2;
    case kAsioResetRequest:
    case kAsioResyncRequest:
    case kAsioLatenciesChanged:
    case kAsioSupportsTimeInfo: return 1;
    default: return 0;
    }
}

bool AsioStream::Prepare(int blockFrames, int preferredFrames, int capacityFrames, const AsioLineMap* lines) {
    m_rendering.store(false);
    m_buffersLive.store(false);
    m_outputCount = 0;
    m_leftover = 0;
    m_lines = lines;
    m_blockFrames = blockFrames;
    m_preferred = preferredFrames;
    m_capacity = capacityFrames;
    // Keeps the fill loop of Switch inside the storage. That loop also needs blockFrames of at
    // least 1, or it would never end.
    if (capacityFrames < preferredFrames + blockFrames) return false;
    return m_staging.Allocate(blockFrames, static_cast<std::size_t>(capacityFrames) * 8);
}

void AsioStream::AddOutput(void* half0, void* half1, AsioSampleType type) {
    if (m_outputCount >= kMaxOutputs) return;
    // The position in this array is the index Switch uses in the line map, so the order of the
    // calls decides each output's channel.
    m_outputs[m_outputCount++] = Output{{half0, half1}, type};
}

void AsioStream::Start() {
    m_leftover = 0;
    m_buffersLive.store(true);
    // Without held storage rendering stays off, and Switch writes silence instead.
    m_rendering.store(m_staging.IsHeld());
}

void AsioStream::Release() {
    m_staging.Release();
    m_outputCount = 0;
    m_leftover = 0;
}

// The driver's thread.
void AsioStream::WriteSilence(int half) {
    for (int k = 0; k < m_outputCount; ++k) {
        const int bytes = AsioSampleBytes(m_outputs[k].type);
        if (bytes && m_outputs[k].halves[half])
            std::memset(m_outputs[k].halves[half], 0, static_cast<std::size_t>(bytes) * m_preferred);
    }
}

// The driver's thread.
void AsioStream::Switch(std::int32_t index, AsioDriver* ready) {
    // Counted before the flags are read: a GUI thread that saw no call under way after clearing
    // a flag knows every later call sees the flag cleared.
    m_inside.fetch_add(1);
    const int half = index & 1;
    // Every way out gives the count back; one that did not would keep Idle false for good.
    if (!m_buffersLive.load()) {
        m_inside.fetch_sub(1);
        return;
    }
    if (!m_rendering.load()) {
        WriteSilence(half);
        m_inside.fetch_sub(1);
        return;
    }
    std::int16_t* const frames = m_staging.Samples();
    const int size = m_preferred;
    int left = m_leftover;
    // Equality renders too, so more than one buffer is held afterwards. With blocks of 512 and a
    // preferred size of 256, the first call renders 512, plays 256, keeps 256 and renders 256
    // ahead; later calls start with 512 and skip this loop.
    while (size >= left) {
        m_staging.RenderInto(frames + 2 * left, m_blockFrames);
        left += m_blockFrames;
    }
    for (int k = 0; k < m_outputCount; ++k) {
        const Output& output = m_outputs[k];
        WriteAsioChannel(output.halves[half], output.type, frames, size, m_lines ? (*m_lines)[k] : 0);
    }
    // Told before the render ahead, so the driver does not wait for sound that belongs to a later
    // half.
    if (ready) ready->outputReady();
    std::memmove(frames, frames + 2 * size, static_cast<std::size_t>(left - size) * 4);
    left -= size;
    int next = size;
    if (left + size > m_capacity) next = m_capacity - left;
    if (next > 0) {
        m_staging.RenderInto(frames + 2 * left, next);
        left += next;
    }
    m_leftover = left;
    m_inside.fetch_sub(1);
}
