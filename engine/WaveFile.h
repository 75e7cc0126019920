// WAV export: a RIFF/WAVE file of 16-bit PCM, normalised so that the peak sits at half of full
// scale. Portable; the Windows build uses the same code.
#pragma once

#include <cstdint>
#include <filesystem>

class WaveCapture;

struct WaveExport {
    std::int16_t m_bitsPerSample = 16;
    std::int16_t m_channels = 1;
    std::int32_t m_sampleRate = 44100;
    std::int32_t m_sampleCount = 0;
    const double* m_samples = nullptr;  // m_sampleCount values, not owned
};

constexpr int kWaveOk = 0;
constexpr int kWaveCannotCreate = -1;
constexpr int kWaveNoMemory = -2;

// Writes the file beside the target and puts it in place only once it is complete, so a failure
// never leaves a half-written file where a good one was. Returns kWaveOk, kWaveCannotCreate when
// the file cannot be created, written or put in place, or kWaveNoMemory when the memory for the
// samples cannot be obtained (nothing is left on disk then). GUI thread.
int WriteWave(const WaveExport& wave, const std::filesystem::path& fileName);

// What "Save Wave..." does once its dialog has returned a file name: exports the capture as 16-bit
// mono at 44100 Hz and tells the user how it went. Does nothing (and says nothing) when the capture
// has no buffer. Returns what WriteWave returned, or kWaveOk when there was nothing to save.
int SaveCaptureAsWave(const WaveCapture& capture, const std::filesystem::path& fileName);
