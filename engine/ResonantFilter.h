// The partial's resonant low-pass (a Chamberlin state-variable filter) whose cutoff follows its
// own envelope and the note's velocity.
#pragma once

#include "engine/EnvelopePlayer.h"

class CutoffOffsetTable;
class VCFParam;

class ResonantFilter {
public:
    static constexpr double kMaxCutoff = 7300.0;  // Hz
    static constexpr double kMinResonance = 0.7;
    // Resonance from a file is used up to this (the editors reach 10); beyond it the filter
    // would ring almost without damping.
    static constexpr double kMaxResonance = 100.0;
    static constexpr double kStabilityLimit = 1.99;  // for f + q

    // Note-building thread: remembers the parameters and prepares the cutoff envelope player
    // (copies its points; may allocate).
    void Prepare(const VCFParam* param);
    // Any thread, no allocation: as above with the cutoff envelope's points prepared elsewhere.
    void Use(const VCFParam* param, const PreparedEnvelope& envelope) {
        m_param = param;
        m_envelope.Use(envelope);
    }

    // Note-building thread, after Prepare: starts the envelope and the filter with the offset
    // the velocity gives (the table entry of this instrument, partial and velocity).
    void Start(float velocityOffset);
    void Start(const CutoffOffsetTable& table, int instrument, int partial, int velocity);

    // Audio thread: filters a block in place, stepping the envelope every sample. No
    // allocation; sine only once per 16-sample step.
    void Process(double* block, int frames);
    // Audio thread: the first part of Process for the next run of samples from position to end
    // that share one cutoff step (the step is taken if one begins at position); returns its length.
    // The caller then filters the run with m_low, m_band, m_f, m_q and m_fStep as Process does
    // and stores the first three back.
    int BeginRun(int position, int end) {
        return m_envelope.NextRun(position, end, [this] { NewStep(); });
    }

    // The cutoff (Hz) for a raw value: limited to 0..7300, NaN gives 0.
    static double LimitCutoff(double cutoff);
    // The damping for a resonance: 1 / resonance limited to 0.7..kMaxResonance (NaN gives 0.7).
    static double Damping(double resonance);

    const VCFParam* m_param = nullptr;
    EnvelopePlayer m_envelope;
    double m_velocityOffset = 0.0;
    double m_cutoff = 0.0;
    double m_f = 0.0;
    double m_fTarget = 0.0;
    double m_fStep = 0.0;
    double m_resonance = 0.0;
    double m_q = 1.0 / kMinResonance;
    double m_low = 0.0;
    double m_band = 0.0;

private:
    double Coefficient(double cutoff) const;
    void NewStep();
};
