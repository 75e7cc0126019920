// Plays one drawn envelope (a control-point list) over time in steps of 16 samples. At every
// step the player names the value the envelope will have 16 samples later (the target); its
// consumer ramps linearly towards it and writes back the value it applies (SetCurrentValue),
// so that a release starts from where the envelope really was.
//
// Threads: Prepare and PrepareOf run on the thread that builds the note or the voice snapshot
// (they copy the points and may allocate). Use refers to points prepared elsewhere and allocates
// nothing, so the audio thread may start a pooled note with it. Start, Step, RequestRelease and
// SetCurrentValue run on the audio thread only and never allocate. IsHoldingSustain may be read
// from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class ControlPointList;

// Envelope values are clamped to this magnitude wherever they are computed: a point read from a
// file may hold any finite double, and a curve that keeps going past its end point may
// overflow. Anything that loud clips long before it reaches the output.
constexpr double kMaxEnvelopeValue = 1e30;
// A value limited to +-kMaxEnvelopeValue; NaN gives 0. Also used for depths and levels.
double LimitEnvelopeValue(double v);
// Values at or below zero are taken as this for the logarithmic curve (-100 dB).
constexpr double kEnvelopeFloor = 0.00001;
constexpr int kEnvelopeStep = 16;
// Samples over which a held sustain value falls to half.
constexpr int kSustainHalfLife = 44032;

// The model position of a break point, as the player reads it.
struct EnvelopePoint {
    int64_t m_sample = 0;
    int64_t m_relSample = 0;
    double m_y = 0.0;
    bool m_sustain = false;
};

// Exponential curve (linear in decibels) through two points, x in samples.
struct Segment {
    int64_t m_x0 = 0;
    int64_t m_x1 = 0;
    double m_s = 0.0;  // slope of log10(value) per sample
    double m_c = 0.0;  // log10(value) at sample 0

    // A segment whose end does not lie after its start is already at its end value.
    static Segment Through(int64_t x0, double y0, int64_t x1, double y1);
    bool Covers(int64_t t) const { return m_x0 <= t && t < m_x1; }
    double ValueAt(int64_t t) const;
};

// A list's points as the player reads them: values limited, an empty list replaced by its one
// held (or silent) point, the first sustain point found, and the curve and target every start
// begins with (the same for every note, so their logarithms and powers are taken once here
// rather than at each note-on). Built once per voice snapshot, read by every note that starts
// from it.
struct PreparedEnvelope {
    std::vector<EnvelopePoint> m_points;  // never empty
    int m_sustainIndex = -1;
    bool m_emptyList = false;
    bool m_silentWhenEmpty = false;
    Segment m_firstSegment;     // through the first two points (none: the default segment)
    double m_firstTarget = 0.0;  // the value at the first step
};

// The points a player reads: its own (Prepare) or a snapshot's (Use).
struct EnvelopePointView {
    const EnvelopePoint* m_data = nullptr;
    size_t m_count = 0;
    size_t size() const { return m_count; }
    const EnvelopePoint& operator[](size_t i) const { return m_data[i]; }
};

class EnvelopePlayer {
public:
    enum State { Running = 0, Sustain = 1, ReleaseRequested = 2, Releasing = 3, Ended = 5 };
    // What a list without points plays: pitch and cutoff envelopes hold 1.0 for ever; amplitude
    // envelopes are silent and end at their first step.
    enum class EmptyList { HoldOne, Silent };

    // Note-building thread: copies the list's points (a missing point is skipped) and starts.
    void Prepare(const ControlPointList& list, EmptyList empty = EmptyList::HoldOne);
    void Prepare(std::vector<EnvelopePoint> points, EmptyList empty = EmptyList::HoldOne);
    // The points of a list as the player reads them (missing points skipped).
    static std::vector<EnvelopePoint> PointsOf(const ControlPointList& list);
    static PreparedEnvelope PrepareOf(std::vector<EnvelopePoint> points, EmptyList empty);
    // Any thread, no allocation: plays points prepared elsewhere, which must outlive the
    // player's use of them, and starts.
    void Use(const PreparedEnvelope& prepared);

    // Audio thread (or the note-building thread before the note is published).
    void Start();
    // Audio thread, once per sample; true when a new 16-sample step begins.
    bool Step();
    // Audio thread: samples that may still pass before the one whose Step begins a new step
    // (0: the next Step does).
    int SamplesBeforeStep() const { return static_cast<int>(m_nextStep - m_counter - 1); }
    // Audio thread: stands for that many calls of Step that begin no step (samples is at most
    // SamplesBeforeStep()), so that the consumers step only where something happens.
    void Skip(int samples) { m_counter += samples; }
    // Audio thread: the samples of the next run from position to end that share one step: Step
    // is called if a new step begins at position (the callback reacts to it, before the run) and
    // the samples of the run are counted. A run ends at the end or before the next step.
    template <typename OnNewStep>
    int NextRun(int position, int end, OnNewStep&& onNewStep) {
        int run;
        if (SamplesBeforeStep() == 0) {
            Step();
            onNewStep();
            run = 1 + SamplesBeforeStep();
            if (run > end - position) run = end - position;
            Skip(run - 1);
        } else {
            run = SamplesBeforeStep();
            if (run > end - position) run = end - position;
            Skip(run);
        }
        return run;
    }
    // Audio thread: jump to the release section of the list. Ignored without a sustain point.
    void RequestRelease();
    void SetCurrentValue(double value) { m_currentValue = value; }

    bool HasSustainPoint() const { return m_sustainIndex >= 0; }
    bool HasEnded() const { return m_ended; }
    bool IsEmptyList() const { return m_emptyList; }
    int GetState() const { return m_state.load(std::memory_order_relaxed); }
    // Any thread.
    bool IsHoldingSustain() const { return GetState() == Sustain; }
    double InitialValue() const { return m_initialValue; }
    double Target() const { return m_target; }
    double CurrentValue() const { return m_currentValue; }

    PreparedEnvelope m_own;        // what Prepare copied
    EnvelopePointView m_points;    // m_own's points or a snapshot's
    int m_sustainIndex = -1;  // the first point marked as sustain point, or -1
    bool m_emptyList = false;
    bool m_silentWhenEmpty = false;

    std::atomic<int> m_state{Running};
    int64_t m_counter = 0;
    int64_t m_nextStep = kEnvelopeStep;
    int m_index = 0;
    const EnvelopePoint* m_current = nullptr;
    const EnvelopePoint* m_next = nullptr;
    Segment m_segment;
    Segment m_sustainCurve;
    double m_initialValue = 0.0;
    double m_target = 0.0;
    double m_currentValue = 0.0;
    int64_t m_releaseStart = 0;
    double m_releaseScale = 1.0;
    bool m_lastReached = false;
    bool m_ended = false;
    // What Start begins with, taken from the prepared points by Use.
    Segment m_firstSegment;
    double m_firstTarget = 0.0;

private:
    void SetState(State state) { m_state.store(state, std::memory_order_relaxed); }
    void StepRunning();
    void StepReleasing();
};
