#include "engine/WavetableOscillator.h"

#include <cmath>

namespace {

// Phase in [0, 1]; the table index never leaves the table, also for a phase of exactly 1.
inline int TableIndex(double phase, int size) {
    const int index = static_cast<int>(size * phase);
    return index < size ? index : size - 1;
}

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

double WavetableOscillator::Next(double duty) {
    const WaveTableLevel& level = m_set->LevelFor(m_increment);
    const float* table = level.m_samples.data();
    const int size = level.m_size;
    double value;
    if (m_waveform == Square) {
        m_duty = duty;
        // A pulse width from a file may lie outside one period (or be NaN).
        const double width = duty >= 0.0 ? (duty <= 1.0 ? duty : 1.0) : 0.0;
        double other = m_phase + width;
        if (other >= 1.0) other -= 1.0;
        const float difference = table[TableIndex(m_phase, size)] - table[TableIndex(other, size)];
        value = -static_cast<double>(difference);
    } else {
        value = -static_cast<double>(table[TableIndex(m_phase, size)]);
    }
    m_increment += m_incrementStep;
    m_phase += m_increment;
    // The usual case is one wrap downwards; increments of a period or more, or negative ones,
    // need the general form, which gives the same result for the usual case.
    if (m_phase >= 1.0 || m_phase < 0.0) {
        m_phase -= std::floor(m_phase);
        if (m_phase >= 1.0) m_phase = 0.0;
    }
    return value;
}
