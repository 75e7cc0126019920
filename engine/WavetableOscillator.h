// Oscillator of the sine, saw, triangle and square partial types: reads the band-limited tables
// without interpolation and ramps its frequency linearly over each 16-sample step.
#pragma once

#include "engine/Wavetables.h"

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
    double Next(double duty);

    int m_waveform = Sine;
    double m_phase = 0.0;
    double m_increment = 0.0;
    double m_incrementStep = 0.0;
    double m_duty = 0.5;
    double m_detune = 0.0;
    double m_detuneFactor = 1.0;  // 2^(detune / 1200), computed at set-up

private:
    const WaveTableSet* m_set;  // the set of the waveform (the saw set for the square)
};
