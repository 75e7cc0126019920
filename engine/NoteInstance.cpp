#include "engine/NoteInstance.h"

#include <algorithm>

namespace {

// cos(x) for 0 <= x <= pi by its series, evaluated by the compiler: the choke curve below is the
// same bits whatever C library the program links, so a choked note sounds the same in every
// build.
constexpr double SeriesCos(double x) {
    const bool far = x > 1.5707963267948966;
    if (far) x = 3.141592653589793 - x;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n < 30; ++n) {
        term *= -x * x / ((2.0 * n - 1.0) * (2.0 * n));
        sum += term;
    }
    return far ? -sum : sum;
}

constexpr int kChokeCurveSteps = 256;

// The raised cosine a choked note's gain follows: 1 at 0, 0 at kChokeCurveSteps.
struct ChokeCurveTable {
    double gain[kChokeCurveSteps + 1];
};
constexpr ChokeCurveTable MakeChokeCurve() {
    ChokeCurveTable curve{};
    for (int k = 0; k <= kChokeCurveSteps; ++k)
        curve.gain[k] = 0.5 + 0.5 * SeriesCos(3.141592653589793 * k / kChokeCurveSteps);
    curve.gain[kChokeCurveSteps] = 0.0;
    return curve;
}
constexpr ChokeCurveTable kChokeCurve = MakeChokeCurve();

}  // namespace

NoteInstance::NoteInstance(const PartialContext& c)
    : m_random(c.m_random),
      m_partials{{PartialVoice(0, c, true), PartialVoice(1, c, true), PartialVoice(2, c, true),
                  PartialVoice(3, c, true), PartialVoice(4, c, true), PartialVoice(5, c, true),
                  PartialVoice(6, c, true), PartialVoice(7, c, true)}} {}

// Audio thread.
void NoteInstance::Start(const VoiceSnapshot& snapshot, int velocity, double instrumentLevel,
                         double instrumentPan) {
    velocity = velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity);
    m_snapshot = &snapshot;
    m_instrument = snapshot.m_slot;
    m_instrumentLevel = instrumentLevel;
    m_instrumentPan = instrumentPan;
    m_stolen = false;
    m_choking = false;
    m_chokeSamples = 0;
    m_chokeDone = 0;
    const VoiceParam& voice = snapshot.m_voice;
    // The start phases of every partial in one read, in partial order, as eight reads would
    // have taken them.
    uint32_t words[kPartialCount * MetallicOscillator::kMaxSquares];
    int first[kPartialCount];
    int total = 0;
    for (int k = 0; k < kPartialCount; ++k) {
        first[k] = total;
        total += PartialVoice::PhaseWordsWanted(voice.Partial(k));
    }
    MetallicOscillator::ReadPhaseWords(m_random, words, total);
    for (int k = 0; k < kPartialCount; ++k) m_partials[k].SetUp(m_instrument, snapshot.m_partials[k], words + first[k]);
    m_velocityGain = VelocityGain[velocity];
    for (PartialVoice& partial : m_partials) partial.Start(m_instrument, velocity);
    m_panGain = PanGains(voice.m_voicePan, m_instrumentPan);
    m_finished = false;
    m_age.store(0, std::memory_order_relaxed);
    m_requests.store(0, std::memory_order_relaxed);
    m_releaseRequested.store(false, std::memory_order_relaxed);
    m_position.store(0, std::memory_order_relaxed);
    m_stepPhase = 0;
    m_lastCall = 0;
}

// Audio thread: hands a pending request to every partial, which acts on it as it renders the
// next piece (a cut from its first sample, a release at the step that piece begins).
void NoteInstance::TakeRequests() {
    const unsigned requests = m_requests.exchange(0, std::memory_order_acquire);
    if (!requests) return;
    for (PartialVoice& partial : m_partials) {
        if (requests & kRelease) partial.ReleaseEnvelopes();
        if (requests & kCut) partial.Truncate();
        if (requests & kSteal) partial.FadeOutFast();
    }
}

// Audio thread.
void NoteInstance::Render(int frames, unsigned renderCall, double masterLevel, double* scratch, double* left,
                          double* right) {
    if (!m_snapshot) return;
    if (renderCall != m_lastCall) {
        m_lastCall = renderCall;
        m_age.fetch_add(1, std::memory_order_relaxed);
    }
    frames = std::clamp(frames, 0, PartialVoice::kMaxBlockFrames);
    PartialVoice* partials[kPartialCount];
    for (int k = 0; k < kPartialCount; ++k) partials[k] = &m_partials[k];
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, kEnvelopeStep - m_stepPhase);
        TakeRequests();
        PartialVoice::RenderSideBySide(partials, kPartialCount, done, n);
        done += n;
        m_stepPhase = (m_stepPhase + n) % kEnvelopeStep;
        m_position.fetch_add(n, std::memory_order_relaxed);
    }
    bool allFinished = true;
    std::array<const double*, kPartialCount> blocks;
    for (int k = 0; k < kPartialCount; ++k) {
        blocks[k] = m_partials[k].Block();
        allFinished = allFinished && m_partials[k].IsFinished();
    }
    // The rest of this block is still mixed; the mixer drops the note at its end.
    if (allFinished) m_finished = true;

    const VoiceParam& voice = m_snapshot->m_voice;
    const PartialParam& first = voice.m_partialParam1;
    CombinePartials(blocks, frames, first.m_ampModSource, first.m_amdModDCOffset, scratch);
    const double voiceLevel = voice.m_voiceLevel;
    const double level = LimitControl(m_instrumentLevel, 0.0);
    const double master = LimitControl(masterLevel, 0.0);
    if (m_choking) {
        MixChoking(frames, voiceLevel, level, master, scratch, left, right);
        return;
    }
    for (int i = 0; i < frames; ++i) {
        const double u = LimitSample(scratch[i] * voiceLevel * m_velocityGain * level * master);
        left[i] += u * m_panGain.m_left;
        right[i] += u * m_panGain.m_right;
    }
}

// Audio thread: the mix of Render with the choke curve's gain on every sample. The gain of the
// i-th sample of the fade is the curve at (i + 1) / m_chokeSamples, so the last sample of the
// fade is silent and the note has ended by the end of its choke time.
void NoteInstance::MixChoking(int frames, double voiceLevel, double level, double master, const double* scratch,
                              double* left, double* right) {
    const double perSample = static_cast<double>(kChokeCurveSteps) / m_chokeSamples;
    for (int i = 0; i < frames; ++i) {
        double gain = 0.0;
        if (m_chokeDone < m_chokeSamples) {
            const double x = (m_chokeDone + 1) * perSample;
            const int k = std::min(static_cast<int>(x), kChokeCurveSteps - 1);
            gain = kChokeCurve.gain[k] + (kChokeCurve.gain[k + 1] - kChokeCurve.gain[k]) * (x - k);
            ++m_chokeDone;
        }
        const double u = LimitSample(scratch[i] * voiceLevel * m_velocityGain * level * master) * gain;
        left[i] += u * m_panGain.m_left;
        right[i] += u * m_panGain.m_right;
    }
    if (m_chokeDone >= m_chokeSamples) m_finished = true;
}

void NoteInstance::Choke(int samples) {
    if (m_choking) return;
    m_choking = true;
    m_chokeSamples = std::max(samples, 1);
    m_chokeDone = 0;
}

void NoteInstance::NoteOff() {
    bool holding = false;
    // After an earlier release request the scan is skipped and holding stays false, so a second
    // note-off takes the cut path.
    if (!m_releaseRequested.load(std::memory_order_relaxed))
        for (const PartialVoice& partial : m_partials) holding = holding || partial.IsHoldingSustain();
    if (!holding) {
        Cut();
        return;
    }
    m_releaseRequested.store(true, std::memory_order_relaxed);
    m_requests.fetch_or(kRelease, std::memory_order_release);
}

void NoteInstance::Cut() { m_requests.fetch_or(kCut, std::memory_order_release); }

void NoteInstance::Steal() {
    m_stolen = true;
    m_requests.fetch_or(kSteal, std::memory_order_release);
}
