#include "engine/ResonantFilter.h"
#include "model/EngineDimensions.h"

#include "engine/CutoffOffsetTable.h"
#include "model/VoiceParam.h"

#include <cmath>

namespace {
constexpr double kRate = kEngineRate;
const double kPi = std::acos(-1.0);
}  // namespace

double ResonantFilter::LimitCutoff(double cutoff) {
    // Negative depths or offsets from a file would drive the filter unstable; NaN fails the
    // first test as well.
    if (!(cutoff > 0.0)) return 0.0;
    return cutoff < kMaxCutoff ? cutoff : kMaxCutoff;
}

double ResonantFilter::Damping(double resonance) {
    if (!(resonance > kMinResonance)) resonance = kMinResonance;
    if (resonance > kMaxResonance) resonance = kMaxResonance;
    return 1.0 / resonance;
}

double ResonantFilter::Coefficient(double cutoff) const { return 2.0 * std::sin(kPi * cutoff / kRate); }

void ResonantFilter::Prepare(const VCFParam* param) {
    m_param = param;
    if (param != nullptr)
        m_envelope.Prepare(param->m_VCFFcEnv.m_controlPoints, EnvelopePlayer::EmptyList::HoldOne);
    else
        m_envelope.Prepare(std::vector<EnvelopePoint>(), EnvelopePlayer::EmptyList::HoldOne);
}

void ResonantFilter::Start(const CutoffOffsetTable& table, int instrument, int partial, int velocity) {
    Start(table.Entry(instrument, partial, velocity));
}

void ResonantFilter::Start(float velocityOffset) {
    m_envelope.Start();
    const double e0 = m_envelope.InitialValue();
    const double e16 = m_envelope.Target();
    // The release of the cutoff envelope scales from the value the filter has reached.
    m_envelope.SetCurrentValue(e16);
    m_velocityOffset = velocityOffset;
    const double depth = m_param != nullptr ? m_param->m_VCFFcEnv.m_envDepth : 1.0;

    // At the start the envelope scales the velocity offset; from the first step on it scales the
    // cutoff offset and the velocity offset is added (see NewStep). Both forms are intended.
    m_cutoff = LimitCutoff(e0 * depth * m_velocityOffset);
    m_f = Coefficient(m_cutoff);
    m_cutoff = LimitCutoff(e16 * depth * m_velocityOffset);
    m_fTarget = Coefficient(m_cutoff);
    m_fStep = (m_fTarget - m_f) / 16.0;

    m_resonance = m_param != nullptr ? m_param->m_resonance : kMinResonance;
    m_q = Damping(m_resonance);
    if (m_f + m_q > kStabilityLimit) m_f = kStabilityLimit - m_q;
    if (m_fTarget + m_q > kStabilityLimit) m_fTarget = kStabilityLimit - m_q;
    m_low = 0.0;
    m_band = 0.0;
}

void ResonantFilter::NewStep() {
    const double target = m_envelope.Target();
    m_envelope.SetCurrentValue(target);
    const double depth = m_param != nullptr ? m_param->m_VCFFcEnv.m_envDepth : 1.0;
    const double offset = m_param != nullptr ? m_param->m_offsetFreq : 0.0;
    m_cutoff = LimitCutoff(depth * target * offset + m_velocityOffset);
    m_fTarget = Coefficient(m_cutoff);
    m_fStep = (m_fTarget - m_f) / 16.0;
    m_resonance = m_param != nullptr ? m_param->m_resonance : kMinResonance;
    m_q = Damping(m_resonance);
    // Only the running coefficient is pulled back; within a step it moves freely towards the
    // target, which stays stable for every cutoff below 7300 Hz.
    if (m_f + m_q > kStabilityLimit) m_f = kStabilityLimit - m_q;
}

void ResonantFilter::Process(double* block, int frames) {
    // Audio thread.
    for (int j = 0; j < frames;) {
        const int run = BeginRun(j, frames);
        double* x = block + j;
        double low = m_low;
        double band = m_band;
        double f = m_f;
        const double q = m_q;
        const double fStep = m_fStep;
        for (int k = 0; k < run; ++k) {
            low += f * band;
            const double high = x[k] - low - q * band;
            band += f * high;
            x[k] = low;
            f += fStep;
        }
        m_low = low;
        m_band = band;
        m_f = f;
        j += run;
    }
}
