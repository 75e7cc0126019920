// Device and option settings held in memory for the whole run, and the stream format the
// DirectSound and WASAPI paths ask the device for. The GUI thread alone changes them, and only
// while output is stopped; the audio threads read the copies their back end took at start.
#pragma once

#include "audio/AsioLineMap.h"
#include "midi/MidiSettings.h"
#include "model/EngineDimensions.h"

#include <array>
#include <cstdint>
#include <string>

// Which back end `Mode` selects; any value other than 1 and 2 means DirectSound. The values are
// the setting's and index the table of back ends.
enum class OutputMode { DirectSound = 0, Asio = 1, Wasapi = 2 };
OutputMode OutputModeFromSetting(int mode);

constexpr int kFallbackBufferCount = 128;  // block size used when the stored one is unusable
constexpr int kAsioLineCount = 64;
constexpr std::size_t kMaxNameLength = 259;  // device and port names, without the terminator

struct OutputSettings {
    int m_mode = 0;
    std::wstring m_output;
    // As stored (the file's value stays visible to the user); output paths use
    // EffectiveBufferCount().
    int m_bufferCount = kFallbackBufferCount;
    int m_exclMode = 0;
    int m_samplingRate = kEngineRate;  // -1 stands for 44100
    AsioLineMap m_lineMap;  // 0 none, 1 left, 2 right; read by the ASIO callback

    // Frames per render block as the output paths use it: a stored value outside 1..8192 would
    // make the pull loop spin (0 frames never fill a request) or overrun the engine's mix
    // buffers, so it is replaced by 128.
    int EffectiveBufferCount() const;
    // Rate asked of the device: -1 and values no device offers (outside 8000..192000) ask 44100.
    int RequestedSamplingRate() const;
};

// Everything the settings file keeps.
struct Settings {
    OutputSettings m_audio;
    MidiSettings m_midi;
    int m_waveMonitor = 0;
};

// The PCM format of the DirectSound and WASAPI paths: interleaved 16-bit stereo.
struct StreamFormat {
    std::uint16_t m_formatTag = 1;  // PCM
    std::uint16_t m_channels = 2;
    std::uint32_t m_samplesPerSec = kEngineRate;
    std::uint32_t m_avgBytesPerSec = kEngineRate * 4;
    std::uint16_t m_blockAlign = 4;
    std::uint16_t m_bitsPerSample = 16;
    std::uint16_t m_extraBytes = 0;
};
constexpr int kBytesPerFrame = 4;

StreamFormat StreamFormatFor(const OutputSettings& settings);
// The same format at `samplesPerSec`, a rate already resolved from the settings.
StreamFormat StreamFormatAt(int samplesPerSec);
