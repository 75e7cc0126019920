// Partials shared by the engine benchmarks.
#pragma once

#include "model/VoiceParam.h"

#include <utility>

namespace bench {

inline void AddPoint(EnvParam& env, double seconds, double value, bool sustain = false) {
    env.m_controlPoints.AddPoint(seconds, value, 0, 0, sustain);
}

// Serial biquads and shaper active, resonant filter active; the envelopes are the caller's.
inline PartialParam WorstCaseStages() {
    PartialParam p;
    p.m_type = OSC_SQUARE;
    p.m_duty = 0.3;
    p.m_detune = 7.0;
    p.m_partialLevel = 0.8;
    p.m_filterConnection = FILTER_SERIAL;
    p.m_biquad1.m_bThru = false;
    p.m_biquad1.m_type = BIQUAD_PEAKING;
    p.m_biquad1.m_freq = 800.0;
    p.m_biquad1.m_gain = 2.0;
    p.m_biquad2.m_bThru = false;
    p.m_biquad2.m_type = BIQUAD_LPF;
    p.m_biquad2.m_freq = 5000.0;
    p.m_waveShaping.m_bThru = false;
    for (auto [x, y] : {std::pair{-1.0, -1.0}, {-0.4, -0.8}, {0.4, 0.8}, {1.0, 1.0}})
        p.m_waveShaping.m_controlPoints.AddPoint(x, y, 0, 0);
    p.m_vcfParam.m_bThru = false;
    p.m_vcfParam.m_resonance = 4.0;
    p.m_vcfParam.m_offsetFreq = 300.0;
    p.m_vcfParam.m_velocityDepth = 0.7;
    return p;
}

// Every stage at work, every envelope moving and then decaying at its sustain point, so the
// partial never ends.
inline PartialParam WorstCase() {
    PartialParam p = WorstCaseStages();
    for (EnvParam* env : {&p.m_pitchEnv, &p.m_oscVcaParam, &p.m_vcfParam.m_VCFFcEnv,
                          &p.m_vcaParam.m_envParam}) {
        AddPoint(*env, 0.0, 2.0);
        AddPoint(*env, 0.05, 1.0);
        AddPoint(*env, 0.2, 0.7, true);
        AddPoint(*env, 0.5, 0.0);
    }
    return p;
}

// Every stage at work, ringing out like a cymbal: the pitch and cutoff envelopes settle at 1 and
// both amplitude envelopes fall to silence over tailSeconds with no sustain point, so that the
// note ends by itself.
inline PartialParam WorstCaseTail(double tailSeconds) {
    PartialParam p = WorstCaseStages();
    for (EnvParam* env : {&p.m_pitchEnv, &p.m_vcfParam.m_VCFFcEnv}) {
        AddPoint(*env, 0.0, 2.0);
        AddPoint(*env, 0.05, 1.0);
    }
    for (EnvParam* env : {&p.m_oscVcaParam, &p.m_vcaParam.m_envParam}) {
        AddPoint(*env, 0.0, 2.0);
        AddPoint(*env, 0.05, 1.0);
        AddPoint(*env, tailSeconds, 0.0);
    }
    return p;
}

}  // namespace bench
