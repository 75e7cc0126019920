// Applies an amplitude envelope to a block as a gain, with the envelope's depth and a level
// factor, and carries the truncate fade that cuts a note within 40 ms. Each partial has two:
// one right after the oscillator and one at the end of its chain.
//
// Threads: Prepare on the thread that builds the note; Start, Apply and Truncate on the audio
// thread (a control thread's cut request reaches Truncate through the partial).
#pragma once

#include "engine/EnvelopePlayer.h"

#include <array>

class EnvParam;

// The S-shaped fall of the truncate fade: 1 at 0, 0 at 255.
extern const std::array<double, 256> FadeCurve;

class AmpStage {
public:
    // Samples the truncate fade takes to run through its curve (about 40 ms).
    static constexpr double kFadeSamples = 1764.0;
    static constexpr double kFadeStep = 256.0 / kFadeSamples;
    // The fade of a note whose place a newer note takes: the same curve in 5 ms.
    static constexpr double kStealFadeSamples = 220.0;
    static constexpr double kStealFadeStep = 256.0 / kStealFadeSamples;

    void Prepare(const EnvParam& envelope);
    void Prepare(std::vector<EnvelopePoint> points, double depth);
    // Any thread, no allocation: as above with points prepared elsewhere (EmptyList::Silent).
    void Use(const PreparedEnvelope& points, double depth);
    void Start();
    // Audio thread: multiplies the n samples of block in place by depth x level x L x fade.
    void Apply(double* block, int n, double L) { ApplyRuns<false>(block, n, L); }
    // Audio thread: as Apply, and a result that is not finite becomes 0.
    void ApplyFinite(double* block, int n, double L) { ApplyRuns<true>(block, n, L); }
    // Audio thread: the first part of Apply for the next run of samples from position to end that
    // share one envelope step (the step is taken if one begins at position); returns its length.
    // While not truncating, the caller then applies the run as Apply does, with m_depth,
    // m_level, m_increment and m_fade, and stores the level back with SetLevel.
    int BeginRun(int position, int end) {
        return m_player.NextRun(position, end, [this] { OnStep(); });
    }
    void SetLevel(double level) {
        m_level = level;
        m_player.SetCurrentValue(level);
    }
    void Truncate();
    // Audio thread: the truncate fade run through in kStealFadeSamples at most; a fade under way
    // goes on from where it is, faster.
    void FadeOutFast();
    bool IsFinished() const { return m_finished; }

    EnvelopePlayer m_player;
    double m_depth = 1.0;
    double m_level = 0.0;
    double m_increment = 0.0;
    bool m_truncating = false;
    bool m_finished = false;
    double m_fade = 1.0;
    double m_fadePosition = 0.0;
    double m_fadeStep = kFadeStep;

private:
    void OnStep();
    void AdvanceFade();
    template <bool kFiniteOnly>
    void ApplyRuns(double* block, int n, double L);
};
