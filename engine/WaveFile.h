// WAV files: RIFF/WAVE with 16-bit PCM samples, in the two forms the program writes. Save Wave
// normalises a mono capture so that its peak sits at half of full scale; the offline renderer
// keeps the mixer's 16-bit samples as they are. Both share one layout (an 18-byte "fmt " chunk,
// as mmio writes it) and are saved beside the target, then put in its place. Portable.
#pragma once

#include "model/EngineDimensions.h"

#include <cstdint>
#include <filesystem>
#include <vector>

class WaveCapture;

struct WaveExport {
    std::int16_t m_bitsPerSample = 16;
    std::int16_t m_channels = 1;
    std::int32_t m_sampleRate = kEngineRate;
    std::int32_t m_sampleCount = 0;
    const double* m_samples = nullptr;  // m_sampleCount values, not owned
};

constexpr int kWaveOk = 0;
constexpr int kWaveCannotCreate = -1;
constexpr int kWaveNoMemory = -2;

// Writes the descriptor's samples, normalised, as the file. Returns kWaveOk, kWaveCannotCreate
// when the file cannot be created, written or put in place, or kWaveNoMemory when the memory for
// the samples cannot be obtained (nothing is left on disk then). A failure never leaves a
// half-written file where a good one was. GUI thread.
int WriteWave(const WaveExport& wave, const std::filesystem::path& fileName);

// Writes 16-bit samples exactly as given, interleaved frame by frame when there are several
// channels; same results and the same safe replacement as WriteWave. Any thread that owns the
// target.
int WritePcm16Wave(const std::filesystem::path& fileName, int channels, int sampleRate,
                   const std::vector<std::int16_t>& samples);

// What "Save Wave..." does once its dialog has returned a file name: exports the capture as 16-bit
// mono at the engine rate and tells the user how it went (a task-modal message). Does nothing (and
// says nothing) when the capture has no buffer. Returns what WriteWave returned, or kWaveOk when
// there was nothing to save.
int SaveCaptureAsWave(const WaveCapture& capture, const std::filesystem::path& fileName);
