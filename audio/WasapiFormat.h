// The choices and arithmetic of the WASAPI path that need no device: stream flags, buffer
// durations, how many frames one wake-up writes, the staging size, and how a format check's
// answer is read. The Windows side (audio/WasapiOutputWin32.cpp) only passes them on.
#pragma once

#include <cstddef>
#include <cstdint>

// Stream flags, with the values the Core Audio headers give them (checked there).
constexpr std::uint32_t kWasapiEventCallback = 0x00040000u;      // AUDCLNT_STREAMFLAGS_EVENTCALLBACK
constexpr std::uint32_t kWasapiAutoConvertPcm = 0x80000000u;     // AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM
constexpr std::uint32_t kWasapiSrcDefaultQuality = 0x08000000u;  // AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY

// How long stop output waits for the render thread, and how long the thread waits for a buffer
// event before it takes the device for stalled (unplugged, disabled) and ends by itself.
constexpr unsigned long kWasapiStopWaitMs = 1000;
constexpr unsigned long kWasapiStallMs = 2000;

// The largest device buffer the path accepts: ten seconds at 192 kHz. A larger answer is a
// broken driver, and its staging size could overflow on 32-bit Windows.
constexpr std::uint32_t kWasapiMaxBufferFrames = 1920000u;

// Flags the client is initialised with. Shared mode asks the audio engine to convert: otherwise
// it takes only its own mix format, and a 44100 Hz stream on a 48 kHz device would not open.
std::uint32_t WasapiStreamFlags(bool exclusive);

// Shared-mode buffer duration in 100-ns units: `blockFrames` × 10000 ÷ `rate`, integer
// division as asked (128 frames at 44100 Hz give 29). It lies far below any device period, so
// the audio engine raises it to its minimum and the thread works with the size the client
// reports. `rate` is already resolved (never -1); 0 or less is taken as 44100.
std::int64_t WasapiSharedDuration(int blockFrames, int rate);

// Exclusive mode on a device that wants its buffer aligned: the duration (100-ns units,
// rounded) of the `alignedFrames` the refused Initialize left as the buffer size.
std::int64_t WasapiAlignedDuration(std::uint32_t alignedFrames, int rate);

// Frames one buffer event lets the thread write. Exclusive mode refills the whole device
// buffer; shared mode only its free part, none when the queued frames fill it.
std::uint32_t WasapiFramesToWrite(bool exclusive, std::uint32_t bufferFrames, std::uint32_t queuedFrames);

// Staging storage for blocks of `blockFrames` and a device buffer of `bufferFrames`: the larger
// of the two with room for 16 bytes per frame. 0 when the device's answer is unusable (no
// frames, or more than kWasapiMaxBufferFrames).
std::size_t WasapiStagingBytes(int blockFrames, std::uint32_t bufferFrames);

// What a shared-mode format check answered: S_OK, another success code (a close match was
// offered: shown to nobody), or an error code (the user is told, and the open goes on).
enum class WasapiFormatAnswer { Supported, CloseMatch, Refused };
WasapiFormatAnswer ReadFormatAnswer(std::int32_t result);
