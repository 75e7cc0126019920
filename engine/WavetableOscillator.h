// Oscillator of the sine, saw, triangle and square partial types: reads the band-limited tables
// without interpolation and ramps its frequency linearly over each 16-sample step.
#pragma once

#include "engine/Wavetables.h"

#include <cmath>
#include <limits>

class WavetableOscillator {
public:
    enum Waveform { Sine = 0, Saw = 1, Square = 2, Triangle = 3 };

    // Uses the program's tables (GetWaveTables); tests may hand in their own.
    explicit WavetableOscillator(int waveform = Sine);
    WavetableOscillator(int waveform, const WaveTables& tables);

    // Note-building thread: start frequency f0, detune in cents, frequency f16 reached at sample
    // 16 (the detune is applied from the first frequency update on).
    void SetUp(double f0, double detune, double f16);
    // Audio thread, every 16 samples: ramp to f × 2^(detune / 1200) over the next 16 samples.
    void SetFrequency(double frequency);
    // Audio thread, once per sample; duty is read by the square only. No allocation, no
    // transcendental function.
    double Next(double duty) {
        double value = 0.0;
        Render(&value, 1, duty);
        return value;
    }
    // Audio thread: the next n samples into out, as n calls of Next would give them; the phase
    // and increment stay in registers meanwhile.
    void Render(double* out, int n, double duty) {
        if (m_waveform == Square)
            RenderWave<true>(out, n, duty);
        else
            RenderWave<false>(out, n, duty);
    }

    int m_waveform = Sine;
    double m_phase = 0.0;
    double m_increment = 0.0;
    double m_incrementStep = 0.0;
    double m_duty = 0.5;
    double m_detune = 0.0;
    double m_detuneFactor = 1.0;  // 2^(detune / 1200), computed at set-up

private:
    // Phase in [0, 1]; the table index never leaves the table, also for a phase of exactly 1.
    static int TableIndex(double phase, int size) {
        const int index = static_cast<int>(size * phase);
        return index < size ? index : size - 1;
    }

    // The level for an increment. The increment moves a little every sample and crosses a
    // level's bounds seldom, so the last level found is kept with the range of increments it
    // serves; anything outside that range (NaN included) is looked up again.
    const WaveTableLevel& LevelFor(double increment) {
        if (!(increment >= m_levelLow && increment < m_levelHigh)) FindLevel(increment);
        return *m_level;
    }
    void FindLevel(double increment);

    template <bool kSquare>
    void RenderWave(double* out, int n, double duty) {
        double phase = m_phase;
        double increment = m_increment;
        const double step = m_incrementStep;
        // A pulse width from a file may lie outside one period (or be NaN).
        const double width = duty >= 0.0 ? (duty <= 1.0 ? duty : 1.0) : 0.0;
        for (int i = 0; i < n; ++i) {
            const WaveTableLevel& level = LevelFor(increment);
            const float* table = level.m_samples.data();
            const int size = level.m_size;
            if (kSquare) {
                double other = phase + width;
                if (other >= 1.0) other -= 1.0;
                const float difference = table[TableIndex(phase, size)] - table[TableIndex(other, size)];
                out[i] = -static_cast<double>(difference);
            } else {
                out[i] = -static_cast<double>(table[TableIndex(phase, size)]);
            }
            increment += step;
            phase += increment;
            // The usual case is one wrap downwards; increments of a period or more, or negative
            // ones, need the general form, which gives the same result for the usual case.
            if (phase >= 1.0 || phase < 0.0) {
                phase -= std::floor(phase);
                if (phase >= 1.0) phase = 0.0;
            }
        }
        if (kSquare && n > 0) m_duty = duty;
        m_phase = phase;
        m_increment = increment;
    }

    const WaveTableSet* m_set;  // the set of the waveform (the saw set for the square)
    const WaveTableLevel* m_level = nullptr;
    double m_levelLow = std::numeric_limits<double>::infinity();  // empty: the first lookup searches
    double m_levelHigh = -std::numeric_limits<double>::infinity();
};
