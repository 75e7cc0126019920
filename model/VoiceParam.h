// Parameters of one instrument (a voice of eight partials) and of each partial's components.
// Plain value classes: their public field names are also the element names of the instrument
// files, so they keep their historical spelling (m_freqencyH, m_amdModDCOffset).
//
// Threads: the kit's objects are changed on the GUI thread under the kit lock (model/Kit.h);
// a note-on copies a voice under the same lock. Copies are deep: no control point is shared.
#pragma once

#include "model/EngineDimensions.h"
#include "model/ControlPointList.h"

#include <array>
#include <cstdint>
#include <string>

enum OscillatorType : std::int32_t {
    OSC_OFF = 0,
    OSC_SINE = 1,
    OSC_SAW = 2,
    OSC_TRIANGLE = 3,
    OSC_SQUARE = 4,
    OSC_METALLIC = 5,
    OSC_WN1 = 6,
    OSC_WN2 = 7,
};
constexpr int kOscillatorTypeCount = 8;
// Texts of the oscillator list, indexed by OscillatorType.
extern const std::array<const wchar_t*, kOscillatorTypeCount> OscillatorTypeText;
// The text for a type, or nullptr for a value outside 0..7 (files are outside input).
const wchar_t* OscillatorTypeName(int type);

enum FilterConnection : std::int32_t {
    FILTER_PARALLEL = 0,
    FILTER_SERIAL = 1,
};

enum BiquadType : std::int32_t {
    BIQUAD_LPF = 0,
    BIQUAD_HPF = 1,
    BIQUAD_NOTCH = 2,
    BIQUAD_BAND_PASS = 3,
    BIQUAD_PEAKING = 4,
    BIQUAD_HIGH_SHELVING = 5,
    BIQUAD_LOW_SHELVING = 6,
};
constexpr int kBiquadTypeCount = 7;

class MetallicParam {
public:
    std::int32_t m_bThru = 1;
    double m_freqencyH = 1202.0;
    double m_freqencyL = 400.0;
    std::int32_t m_num = 6;
    double m_duty = 0.5;
    bool m_bVandraSet = false;
};

class EnvParam {
public:
    explicit EnvParam(double depth = 1.0) : m_envDepth(depth) { m_controlPoints.m_bEnvelope = true; }

    ControlPointList m_controlPoints;
    double m_envDepth;
};

class WaveShapingParam {
public:
    ControlPointList m_controlPoints;
    double m_level = 1.0;
    bool m_bThru = true;
};

class BiquadParam {
public:
    BiquadType m_type = BIQUAD_LPF;
    double m_fs = 44100.0;
    double m_freq = 1000.0;
    double m_gain = 1.0;
    double m_q = static_cast<double>(0.707f);
    bool m_bThru = true;
};

constexpr double kMinOffsetFreq = 10.0;

class VCFParam {
public:
    double m_fc = 1000.0;
    std::int32_t m_fs = 44100;
    double m_resonance = 1.5;
    bool m_bThru = true;
    double m_offsetFreq = 100.0;
    EnvParam m_VCFFcEnv{1.0};
    double m_velocityDepth = 0.0;
};

class VCAParam {
public:
    EnvParam m_envParam{1.0};
};

class PartialParam {
public:
    std::int32_t gNoteNo = 60;
    double m_detune = 0.0;
    OscillatorType m_type = OSC_SAW;
    std::int32_t m_metallicNo = 0;
    double m_duty = 0.5;
    double m_InitPhase = 0.0;
    MetallicParam m_metallic;
    EnvParam m_pitchEnv{0.0};
    EnvParam m_oscVcaParam{1.0};
    WaveShapingParam m_waveShaping;
    FilterConnection m_filterConnection = FILTER_SERIAL;
    double m_biquadLevel1 = 1.0;
    double m_biquadLevel2 = 1.0;
    BiquadParam m_biquad1;
    BiquadParam m_biquad2;
    VCFParam m_vcfParam;
    VCAParam m_vcaParam;
    double m_partialLevel = 0.0;
    double m_amdModDCOffset = 0.0;
    std::int32_t m_ampModSource = 0;
    // Run-time mute set by the solo and mute buttons; nonzero silences the partial. Copied with
    // the partial, never written to files.
    std::int32_t m_mute = 0;

    // The five break-point lists of the partial: pitch, oscillator amplitude, cutoff and
    // amplifier envelopes, then the wave-shaping curve.
    static constexpr int kCurveCount = 5;
    std::array<ControlPointList*, kCurveCount> Curves();
    std::array<const ControlPointList*, kCurveCount> Curves() const;
};

class VoiceParam {
public:
    std::wstring m_name = L"NO NAME";
    bool m_bON = false;
    std::int32_t m_voiceNo = -1;
    PartialParam m_partialParam1;
    PartialParam m_partialParam2;
    PartialParam m_partialParam3;
    PartialParam m_partialParam4;
    PartialParam m_partialParam5;
    PartialParam m_partialParam6;
    PartialParam m_partialParam7;
    PartialParam m_partialParam8;
    double m_voiceLevel = 1.0;
    double m_voicePan = 0.5;
    std::int32_t m_noteOffAction = 0;

    // Partial k (0 = P1 … 7 = P8), or nullptr for an index outside 0..7.
    PartialParam* Partial(int k);
    const PartialParam* Partial(int k) const;
};

// Copies every field of source into destination in place (destination's objects stay where they
// are, so windows pointing into them stay valid); control points are copied, never shared.
// Copying an object onto itself leaves it unchanged. GUI thread, under the kit lock.
void copyVoice(VoiceParam& destination, const VoiceParam& source);
void copyPartial(PartialParam& destination, const PartialParam& source);

// Forgets the undo and redo histories of every list of the voice (after a load or the
// default-kit set-up, so Undo cannot go back to a state from before it).
void ClearHistories(VoiceParam& voice);
