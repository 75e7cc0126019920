#include "engine/NoteInstance.h"

NoteInstance::NoteInstance(int instrument, const PartialContext& c)
    : m_instrument(instrument),
      m_partials{{PartialVoice(0, c), PartialVoice(1, c), PartialVoice(2, c), PartialVoice(3, c),
                  PartialVoice(4, c), PartialVoice(5, c), PartialVoice(6, c), PartialVoice(7, c)}} {}

void NoteInstance::Start(int velocity) {
    velocity = velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity);
    for (int k = 0; k < kPartialCount; ++k) m_partials[k].SetUp(m_instrument, m_voice.Partial(k));
    m_velocityGain = VelocityGain[velocity];
    for (PartialVoice& partial : m_partials) partial.Start(m_instrument, velocity);
    m_panGain = PanGains(m_voice.m_voicePan, m_instrumentPan);
    m_finished = false;
    m_age.store(0, std::memory_order_relaxed);
}

// Audio thread.
void NoteInstance::Render(int frames, double masterLevel, double* scratch, double* left, double* right) {
    m_age.fetch_add(1, std::memory_order_relaxed);
    bool allFinished = true;
    std::array<const double*, kPartialCount> blocks;
    for (int k = 0; k < kPartialCount; ++k) {
        m_partials[k].Render(frames);
        blocks[k] = m_partials[k].Block();
        allFinished = allFinished && m_partials[k].IsFinished();
    }
    // The rest of this block is still mixed; the mixer drops the note at its end.
    if (allFinished) m_finished = true;

    const PartialParam& first = m_voice.m_partialParam1;
    CombinePartials(blocks, frames, first.m_ampModSource, first.m_amdModDCOffset, scratch);
    const double voiceLevel = m_voice.m_voiceLevel;
    const double level = LimitControl(m_instrumentLevel, 0.0);
    const double master = LimitControl(masterLevel, 0.0);
    for (int i = 0; i < frames; ++i) {
        const double u = LimitSample(scratch[i] * voiceLevel * m_velocityGain * level * master);
        left[i] += u * m_panGain.m_left;
        right[i] += u * m_panGain.m_right;
    }
}

void NoteInstance::NoteOff() {
    bool holding = false;
    for (const PartialVoice& partial : m_partials) holding = holding || partial.IsHoldingSustain();
    if (!holding) {
        Cut();
        return;
    }
    for (PartialVoice& partial : m_partials) partial.ReleaseEnvelopes();
}

void NoteInstance::Cut() {
    for (PartialVoice& partial : m_partials) partial.Truncate();
}
