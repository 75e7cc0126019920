// Band-limited single-cycle tables of the sine, saw and triangle oscillators, built once by
// Fourier synthesis. Each level of a set holds half the harmonics of the previous one and serves
// one octave of fundamentals, so that high notes alias little. The square is made from two saw
// readings and has no set of its own.
#pragma once

#include "model/EngineDimensions.h"

#include <vector>

struct WaveTableLevel {
    double m_limit = 0.0;  // the phase increment below which this level serves
    int m_size = 0;
    std::vector<float> m_samples;
};

class WaveTableSet {
public:
    static constexpr int kMaxLevels = 32;

    int m_levelCount = 0;
    WaveTableLevel m_levels[kMaxLevels];

    // The level for a phase increment (cycles per sample): level 0 below its limit, else the
    // first level whose limit exceeds the increment, else the last. Any thread; at most
    // m_levelCount comparisons, no allocation.
    const WaveTableLevel& LevelFor(double increment) const {
        if (m_levelCount <= 1 || increment < m_levels[0].m_limit) return m_levels[0];
        for (int n = 1; n < m_levelCount; ++n)
            if (m_levels[n].m_limit > increment) return m_levels[n];
        return m_levels[m_levelCount - 1];
    }
    int LevelIndexFor(double increment) const { return int(&LevelFor(increment) - m_levels); }
};

constexpr double kWaveTableRate = kEngineRate;
constexpr double kWaveTableBaseFrequency = 20.0;  // B
constexpr int kHarmonicBudget = 735;              // trunc(44100 / (B × 3) + 0.5)
constexpr int kWaveTableSize = 4096;              // 4 × the smallest power of two ≥ the budget
constexpr double kWaveTablePeak = 0.999;          // largest sample of a set's richest level

// Harmonic coefficient c_j of a waveform (j ≥ 1).
using HarmonicSpectrum = double (*)(int j);
double SineSpectrum(int j);
double SawSpectrum(int j);
double TriangleSpectrum(int j);

// Builds one set from a spectrum: levels k = 0, 1, … with 735 >> k harmonics (at most
// levelCount levels), limits 40 / 44100 × 2^k, all scaled by the richest level's peak.
// maxHarmonic caps the harmonics of every level (the sine uses 1); firstLimitShift raises the
// first level's limit by that many octaves (the sine's single level serves every pitch).
WaveTableSet BuildWaveTableSet(HarmonicSpectrum spectrum, int maxHarmonic, int levelCount,
                               int firstLimitShift);

// The table samples of one level before rounding: -2 Σ c_j sin(2π j n / N) for j = 1 … harmonics,
// computed by the FFT (SynthesizeOddSpectrum) or by direct sums (for checking).
std::vector<double> SynthesizeOddSpectrum(HarmonicSpectrum spectrum, int harmonics, int size);
std::vector<double> SynthesizeOddSpectrumDirect(HarmonicSpectrum spectrum, int harmonics, int size);

struct WaveTables {
    WaveTableSet m_sine;
    WaveTableSet m_saw;
    WaveTableSet m_triangle;
};

// The program's tables, built on first use and read-only afterwards. Call BuildTables once at
// start-up, before any audio thread exists, so that no note pays for the build.
const WaveTables& GetWaveTables();
void BuildTables();
