/*
 * Gives indexed access to the parts of a voice and copies voices in place. The eight partials are
 * separate named fields, so a table of member pointers turns an index into a field, and the
 * voice-wide loops go through it. Copying runs from voice to partial to envelope, assigning plain
 * values directly and handing break-point lists to their own Assign. The destination's objects are
 * never replaced, only their contents.
 */
#include "model/VoiceParam.h"

// Entries must stay in the order of the OscillatorType values, because the type itself is the
// index.
const std::array<const wchar_t*, kOscillatorTypeCount> OscillatorTypeText = {
    L"------------", L"SINE", L"SAW", L"TRIANGLE", L"SQUARE", L"METALLIC", L"WN1", L"WN2"};

const wchar_t* OscillatorTypeName(int type) {
    if (type < 0 || type >= kOscillatorTypeCount) return nullptr;
    return OscillatorTypeText[static_cast<size_t>(type)];
}

// The pointers lead into this partial and are valid only as long as it lives. Callers that use
// positions rely on this order, with the wave-shaping curve last at index 4.
std::array<ControlPointList*, PartialParam::kCurveCount> PartialParam::Curves() {
    return {&m_pitchEnv.m_controlPoints, &m_oscVcaParam.m_controlPoints, &m_vcfParam.m_VCFFcEnv.m_controlPoints,
            &m_vcaParam.m_envParam.m_controlPoints, &m_waveShaping.m_controlPoints};
}

// Casting const away does no harm here, as the other overload only takes addresses. The pointers
// are copied one by one because an array of plain pointers does not convert to an array of const
// pointers.
std::array<const ControlPointList*, PartialParam::kCurveCount> PartialParam::Curves() const {
    auto curves = const_cast<PartialParam*>(this)->Curves();
    std::array<const ControlPointList*, kCurveCount> result{};
    for (size_t i = 0; i < curves.size(); ++i) result[i] = curves[i];
    return result;
}

namespace {

// Position k must hold partial k + 1, so Partial(0) yields m_partialParam1 and Partial(7) yields
// m_partialParam8.
PartialParam VoiceParam::*const kPartials[kPartialCount] = {
    &VoiceParam::m_partialParam1, &VoiceParam::m_partialParam2, &VoiceParam::m_partialParam3,
    &VoiceParam::m_partialParam4, &VoiceParam::m_partialParam5, &VoiceParam::m_partialParam6,
    &VoiceParam::m_partialParam7, &VoiceParam::m_partialParam8};

// The list copy keeps the destination list's colours and editor ids: they describe the window
// that shows the curve, not the sound.
void copyEnv(EnvParam& destination, const EnvParam& source) {
    destination.m_controlPoints.Assign(source.m_controlPoints);
    destination.m_envDepth = source.m_envDepth;
}

}  // namespace

PartialParam* VoiceParam::Partial(int k) {
    if (k < 0 || k >= kPartialCount) return nullptr;
    return &(this->*kPartials[k]);
}

const PartialParam* VoiceParam::Partial(int k) const { return const_cast<VoiceParam*>(this)->Partial(k); }

// Fields are listed by hand, so a field added to PartialParam or VCFParam needs its own line here,
// or copies silently keep the destination's old value.
void copyPartial(PartialParam& destination, const PartialParam& source) {
    if (&destination == &source) return;
    destination.gNoteNo = source.gNoteNo;
    destination.m_detune = source.m_detune;
    destination.m_type = source.m_type;
    destination.m_metallicNo = source.m_metallicNo;
    destination.m_duty = source.m_duty;
    destination.m_InitPhase = source.m_InitPhase;
    // MetallicParam and BiquadParam hold no break-point list, so whole-object assignment is enough
    // for them.
    destination.m_metallic = source.m_metallic;
    copyEnv(destination.m_pitchEnv, source.m_pitchEnv);
    copyEnv(destination.m_oscVcaParam, source.m_oscVcaParam);
    destination.m_waveShaping.m_controlPoints.Assign(source.m_waveShaping.m_controlPoints);
    destination.m_waveShaping.m_level = source.m_waveShaping.m_level;
    destination.m_waveShaping.m_bThru = source.m_waveShaping.m_bThru;
    destination.m_filterConnection = source.m_filterConnection;
    destination.m_biquadLevel1 = source.m_biquadLevel1;
    destination.m_biquadLevel2 = source.m_biquadLevel2;
    destination.m_biquad1 = source.m_biquad1;
    destination.m_biquad2 = source.m_biquad2;
    // The filter is copied field by field because it contains an envelope, whose list has to go
    // through copyEnv rather than plain assignment.
    VCFParam& vcf = destination.m_vcfParam;
    const VCFParam& sourceVcf = source.m_vcfParam;
    vcf.m_fc = sourceVcf.m_fc;
    vcf.m_fs = sourceVcf.m_fs;
    vcf.m_resonance = sourceVcf.m_resonance;
    vcf.m_bThru = sourceVcf.m_bThru;
    vcf.m_offsetFreq = sourceVcf.m_offsetFreq;
    copyEnv(vcf.m_VCFFcEnv, sourceVcf.m_VCFFcEnv);
    vcf.m_velocityDepth = sourceVcf.m_velocityDepth;
    copyEnv(destination.m_vcaParam.m_envParam, source.m_vcaParam.m_envParam);
    destination.m_partialLevel = source.m_partialLevel;
    destination.m_amdModDCOffset = source.m_amdModDCOffset;
    destination.m_ampModSource = source.m_ampModSource;
    destination.m_mute = source.m_mute;
}

void copyVoice(VoiceParam& destination, const VoiceParam& source) {
    if (&destination == &source) return;
    destination.m_bON = source.m_bON;
    destination.m_name = source.m_name;
    destination.m_voiceNo = source.m_voiceNo;
    // The index stays within 0..7, so Partial never returns null here.
    for (int k = 0; k < kPartialCount; ++k) copyPartial(*destination.Partial(k), *source.Partial(k));
    destination.m_voiceLevel = source.m_voiceLevel;
    destination.m_voicePan = source.m_voicePan;
    destination.m_noteOffAction = source.m_noteOffAction;
}

// Visits eight partials with five curves each, 40 lists in all; a list left out of Curves() would
// keep its history.
void ClearHistories(VoiceParam& voice) {
    for (int k = 0; k < kPartialCount; ++k) {
        for (ControlPointList* curve : voice.Partial(k)->Curves()) curve->ClearHistory();
    }
}
