/*
 * Turns harmonic coefficients into the sample tables that the oscillators read. A spectrum
 * function gives one coefficient per harmonic, the FFT sums them into a single cycle, and
 * BuildWaveTableSet repeats this with fewer harmonics for each higher level. The finished sets
 * live in one function-local static that is handed out by reference.
 */
#include "engine/Wavetables.h"

#include "engine/Fft.h"

#include <algorithm>
#include <cmath>

double SineSpectrum(int j) { return j == 1 ? 1.0 : 0.0; }

double SawSpectrum(int j) { return 1.0 / j; }

double TriangleSpectrum(int j) {
    // The odd harmonics alternate in sign: 1, 0, -1/9, 0, 1/25 for j = 1 to 5.
    if (j % 2 == 0) return 0.0;
    const double sign = ((j - 1) / 2) % 2 == 0 ? 1.0 : -1.0;
    return sign / (double(j) * double(j));
}

std::vector<double> SynthesizeOddSpectrum(HarmonicSpectrum spectrum, int harmonics, int size) {
    std::vector<double> real(size, 0.0);
    std::vector<double> imag(size, 0.0);
    const int count = std::min(size / 2, harmonics);
    for (int j = 1; j <= count; ++j) {
        const double c = spectrum(j);
        real[j] = c;
        // A real, odd spectrum transforms into a purely imaginary signal, so the samples end up in
        // imag. At j = size / 2 both writes hit the same bin, whose sine is zero at every sample.
        real[size - j] = -c;
    }
    ForwardFft(real, imag);
    return imag;
}

std::vector<double> SynthesizeOddSpectrumDirect(HarmonicSpectrum spectrum, int harmonics, int size) {
    const double pi = std::acos(-1.0);
    const int count = std::min(size / 2, harmonics);
    std::vector<double> out(size, 0.0);
    for (int n = 0; n < size; ++n) {
        double sum = 0.0;
        for (int j = 1; j <= count; ++j) {
            // j·n reduced modulo the size keeps the sine's argument small and exact.
            const long long m = (static_cast<long long>(j) * n) % size;
            sum += spectrum(j) * std::sin(2.0 * pi * double(m) / double(size));
        }
        out[n] = -2.0 * sum;
    }
    return out;
}

WaveTableSet BuildWaveTableSet(HarmonicSpectrum spectrum, int maxHarmonic, int levelCount,
                               int firstLimitShift) {
    WaveTableSet set;
    const double firstLimit = kWaveTableBaseFrequency * 2.0 / kWaveTableRate;
    levelCount = std::clamp(levelCount, 0, WaveTableSet::kMaxLevels);
    double scale = 0.0;
    bool scaled = false;
    for (int k = 0; k < levelCount; ++k) {
        const int harmonics = std::min(kHarmonicBudget >> k, maxHarmonic);
        // 735 >> k reaches 0 at k = 10, so the saw and triangle end with ten levels although 32
        // are asked for.
        if (harmonics <= 0) break;
        const std::vector<double> values = SynthesizeOddSpectrum(spectrum, harmonics, kWaveTableSize);
        // The first level alone sets the scale; a peak taken per level would change the loudness
        // of the shared harmonics wherever a gliding pitch changes level.
        if (!scaled) {
            double peak = 0.0;
            for (double v : values) peak = std::max(peak, std::fabs(v));
            scale = peak > 0.0 ? kWaveTablePeak / peak : 0.0;
            scaled = true;
        }
        WaveTableLevel& level = set.m_levels[k];
        level.m_limit = std::ldexp(firstLimit, k + firstLimitShift);
        level.m_size = kWaveTableSize;
        level.m_samples.resize(kWaveTableSize);
        for (int n = 0; n < kWaveTableSize; ++n) level.m_samples[n] = static_cast<float>(values[n] * scale);
        set.m_levelCount = k + 1;
    }
    return set;
}

const WaveTables& GetWaveTables() {
    // A local static is initialised once even when threads race for it; latecomers wait until it
    // is complete.
    static const WaveTables tables = [] {
        WaveTables built;
        built.m_sine = BuildWaveTableSet(&SineSpectrum, 1, 1, 9);
        built.m_saw = BuildWaveTableSet(&SawSpectrum, kHarmonicBudget, WaveTableSet::kMaxLevels, 0);
        built.m_triangle = BuildWaveTableSet(&TriangleSpectrum, kHarmonicBudget, WaveTableSet::kMaxLevels, 0);
        return built;
    }();
    return tables;
}

void BuildTables() { GetWaveTables(); }
