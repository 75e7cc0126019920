#include "engine/WavetableOscillator.h"

#include <cmath>

namespace {

inline double FiniteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

const WaveTableSet& SetFor(const WaveTables& tables, int waveform) {
    switch (waveform) {
    case WavetableOscillator::Saw:
    case WavetableOscillator::Square: return tables.m_saw;
    case WavetableOscillator::Triangle: return tables.m_triangle;
    default: return tables.m_sine;
    }
}

}  // namespace

WavetableOscillator::WavetableOscillator(int waveform) : WavetableOscillator(waveform, GetWaveTables()) {}

WavetableOscillator::WavetableOscillator(int waveform, const WaveTables& tables)
    : m_waveform(waveform >= Sine && waveform <= Triangle ? waveform : Sine),
      m_set(&SetFor(tables, m_waveform)) {}

void WavetableOscillator::SetUp(double f0, double detune, double f16) {
    m_detune = detune;
    // A detune from a file may be absurd; an infinite factor would stop the oscillator below.
    m_detuneFactor = FiniteOrZero(std::exp2(detune / 1200.0));
    m_phase = (m_waveform == Sine || m_waveform == Triangle) ? 0.25 : 0.0;
    m_duty = 0.5;
    // Start frequencies come unclamped from the pitch envelope; only finite ones are used.
    m_increment = FiniteOrZero(f0 / kWaveTableRate);
    m_incrementStep = FiniteOrZero((f16 / kWaveTableRate - f0 / kWaveTableRate) / 16.0);
}

void WavetableOscillator::SetFrequency(double frequency) {
    m_incrementStep = FiniteOrZero((m_detuneFactor * frequency / kWaveTableRate - m_increment) / 16.0);
}

void WavetableOscillator::FindLevel(double increment) {
    // Audio thread.
    const WaveTableSet& set = *m_set;
    m_level = &set.LevelFor(increment);
    const double infinity = std::numeric_limits<double>::infinity();
    const int index = static_cast<int>(m_level - set.m_levels);
    const int last = set.m_levelCount - 1;
    if (last <= 0) {
        m_levelLow = -infinity;
        m_levelHigh = infinity;
        return;
    }
    // The level serves an increment at or above every lower level's limit (a NaN limit never
    // stops the search) and below its own limit; the last one also serves everything above.
    double low = -infinity;
    for (int k = 0; k < index; ++k)
        if (set.m_levels[k].m_limit > low) low = set.m_levels[k].m_limit;
    m_levelLow = low;
    m_levelHigh = index < last ? set.m_levels[index].m_limit : infinity;
}
