/*
 * Pure functions without shared state that turn the mode, rate and buffer sizes of a WASAPI stream
 * into the values its client and render thread need. Results depend on the arguments alone, so no
 * order of calls is required.
 */
#include "audio/WasapiFormat.h"

#include "model/EngineDimensions.h"

#include <algorithm>

std::uint32_t WasapiStreamFlags(bool exclusive) {
    // The conversion flags belong to shared mode; an exclusive stream bypasses the audio engine
    // that would convert.
    if (exclusive) return kWasapiEventCallback;
    return kWasapiEventCallback | kWasapiAutoConvertPcm | kWasapiSrcDefaultQuality;
}

std::int64_t WasapiSharedDuration(int blockFrames, int rate) {
    if (rate <= 0) rate = kEngineRate;
    return static_cast<std::int64_t>(blockFrames) * 10000 / rate;
}

std::int64_t WasapiAlignedDuration(std::uint32_t alignedFrames, int rate) {
    if (rate <= 0) rate = kEngineRate;
    // Adding half the divisor rounds to nearest: 1056 frames at 44100 Hz are 239455.78 units and
    // give 239456.
    return (static_cast<std::int64_t>(alignedFrames) * 10000000 + rate / 2) / rate;
}

std::uint32_t WasapiFramesToWrite(bool exclusive, std::uint32_t bufferFrames, std::uint32_t queuedFrames) {
    if (exclusive) return bufferFrames;
    // Compared before subtracting, because an unsigned difference below zero would wrap to a huge
    // frame count.
    return queuedFrames >= bufferFrames ? 0 : bufferFrames - queuedFrames;
}

std::size_t WasapiStagingBytes(int blockFrames, std::uint32_t bufferFrames) {
    if (bufferFrames == 0 || bufferFrames > kWasapiMaxBufferFrames || blockFrames < 1) return 0;
    const std::size_t frames = std::max<std::size_t>(static_cast<std::size_t>(blockFrames), bufferFrames);
    return frames * 2 * 16;
}

WasapiFormatAnswer ReadFormatAnswer(std::int32_t result) {
    // Follows the HRESULT sign: 0 is S_OK, S_FALSE (1) becomes CloseMatch, and error codes are
    // negative.
    if (result == 0) return WasapiFormatAnswer::Supported;
    return result > 0 ? WasapiFormatAnswer::CloseMatch : WasapiFormatAnswer::Refused;
}
