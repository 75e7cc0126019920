// The kit's two white-noise buffers, renewed once per block and read by every noise partial:
// buffer 0 from the program's pseudo-random generator (the same sequence on every run), buffer 1
// from the operating system's random source (different on every run).
#pragma once

#include "engine/RandomSource.h"
#include "engine/Sfmt19937.h"
#include "model/EngineDimensions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class NoiseGenerator {
public:
    // Room for the largest block the render call hands over.
    static constexpr int kCapacity = kRenderChunkFrames;
    static constexpr double kScale = 1.0 / 2147483648.0;  // 2^-31

    // Start-up (not the audio thread): allocates both buffers at full capacity, seeds the first
    // source with the program's fixed key and a fallback stream for the second source (used
    // only when the system source fails) from the system source or, failing that, the clock.
    // systemSource (the engine's, which must outlive the generator) stands for the system's
    // random source; none: a system source of the generator's own.
    explicit NoiseGenerator(RandomSource* systemSource = nullptr);
    NoiseGenerator(const NoiseGenerator&) = delete;
    NoiseGenerator& operator=(const NoiseGenerator&) = delete;

    // Audio thread: renews the first frames values of both buffers (frames is limited to
    // 0..kCapacity). Allocates nothing; one system call for the second buffer.
    void Fill(int frames);
    void FillFromProgramSource(int frames);  // buffer 0
    void FillFromSystemSource(int frames);   // buffer 1

    // Audio thread: buffer 0 or 1 (any other index reads buffer 1), kCapacity values long.
    const double* Buffer(int index) const { return index == 0 ? m_buffer0.data() : m_buffer1.data(); }

    // Whether the last fill of buffer 1 had to use the fallback stream.
    bool UsedFallback() const { return m_usedFallback; }

private:
    Sfmt19937 m_programSource;
    Sfmt19937 m_fallbackSource;
    RandomSource m_ownSource;
    RandomSource* m_systemSource;
    std::vector<double> m_buffer0;
    std::vector<double> m_buffer1;
    std::vector<uint32_t> m_words;
    bool m_usedFallback = false;
};
