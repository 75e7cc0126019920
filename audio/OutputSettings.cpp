/*
 * Turns stored settings into usable values, substituting fallbacks without altering what is
 * stored.
 */
#include "audio/OutputSettings.h"

OutputMode OutputModeFromSetting(int mode) {
    switch (mode) {
    case 1: return OutputMode::Asio;
    case 2: return OutputMode::Wasapi;
    default: return OutputMode::DirectSound;
    }
}

int OutputSettings::EffectiveBufferCount() const {
    // 0 or 8193 gives 128, while 8192 passes.
    return m_bufferCount >= 1 && m_bufferCount <= kMaxRenderFrames ? m_bufferCount : kFallbackBufferCount;
}

int OutputSettings::RequestedSamplingRate() const {
    // Both bounds are accepted; 7999 falls back like -1.
    return m_samplingRate >= 8000 && m_samplingRate <= 192000 ? m_samplingRate : kEngineRate;
}

StreamFormat StreamFormatFor(const OutputSettings& settings) { return StreamFormatAt(settings.RequestedSamplingRate()); }

StreamFormat StreamFormatAt(int samplesPerSec) {
    StreamFormat format;
    format.m_samplesPerSec = static_cast<std::uint32_t>(samplesPerSec);
    // Recomputed because the default fits just the engine rate: 48000 needs 48000 * 4 = 192000.
    format.m_avgBytesPerSec = format.m_samplesPerSec * kBytesPerFrame;
    return format;
}
