/*
 * Fills each slot's voice by appending break points, inside one transaction over all slots.
 * Partial 0 gets the sawtooth and the others are off, yet all eight receive the same curves, so a
 * partial switched on later already has its envelopes.
 */
#include "model/DefaultKit.h"

#include "model/Kit.h"


namespace {

// 0.00001 * 44100 is 0.441, which truncates to sample 0.
constexpr double kFirstPointTime = 0.00001;

void InitDefaultPartial(PartialParam& partial) {
    partial.m_oscVcaParam.m_controlPoints.AddPoint(kFirstPointTime, 1.0, 1, 0);
    partial.m_pitchEnv.m_controlPoints.AddPoint(kFirstPointTime, 1.0, 1, 0);
    ControlPointList& cutoff = partial.m_vcfParam.m_VCFFcEnv.m_controlPoints;
    cutoff.AddPoint(kFirstPointTime, 100.0, 1, 0);
    cutoff.AddPoint(1.0, 1.0, 0, 0);
    ControlPointList& amplifier = partial.m_vcaParam.m_envParam.m_controlPoints;
    amplifier.AddPoint(kFirstPointTime, 1.0, 1, 0);
    amplifier.AddPoint(2.0, 0.00001, 0, 1);
    partial.m_waveShaping.m_bThru = true;
    // The ends (-1, -1) and (1, 1) lie on the line y = x. Both are fixed in x, so only their
    // values can be dragged.
    partial.m_waveShaping.m_controlPoints.AddPoint(-1.0, -1.0, 1, 0);
    partial.m_waveShaping.m_controlPoints.AddPoint(1.0, 1.0, 1, 0);
}

void InitDefaultVoice(VoiceParam& voice, int slot) {
    voice.m_voiceNo = slot;
    voice.m_bON = true;
    for (int k = 0; k < kPartialCount; ++k) {
        PartialParam& partial = *voice.Partial(k);
        if (k == 0) {
            partial.m_type = OSC_SAW;
            partial.m_partialLevel = 0.7;
        } else {
            partial.m_type = OSC_OFF;
        }
        InitDefaultPartial(partial);
    }
    voice.m_partialParam1.m_vcfParam.m_bThru = false;
    ClearHistories(voice);
}

}  // namespace

void initDefaultKit(Kit& kit) {
    kit.EnsureVoices();
    const Kit::Transaction edit(kit, Kit::kAllSlots);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (VoiceParam* voice = kit.Voice(slot)) InitDefaultVoice(*voice, slot);
    }
}
