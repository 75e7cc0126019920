// The factory kit as recipe data: one instrument per slot, each a list of partials described by
// their oscillator, envelopes (break points in milliseconds) and filters. The generator turns a
// recipe into a VoiceParam; nothing here depends on how files are written.
#pragma once

#include "model/EngineDimensions.h"
#include "model/VoiceParam.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace kitgen {

// One break point of an envelope: time in milliseconds, value (a factor).
struct Pt {
    double ms;
    double value;
};
using Env = std::vector<Pt>;

struct Biquad {
    bool on = false;
    BiquadType type = BIQUAD_LPF;
    double hz = 1000.0;
    double q = 0.707;
    double gain = 1.0;  // linear
};

// The resonant low-pass: cutoff = depth × envelope × offset + the velocity offset (which rises
// from offset at velocity 80 towards 7000 Hz at 127 as velocityDepth goes from 0 to 1).
struct Vcf {
    bool on = false;
    double offsetHz = 100.0;
    double resonance = 0.7;
    double velocityDepth = 0.0;
    Env cutoff{{0, 1.0}};
};

struct Partial {
    OscillatorType type = OSC_OFF;
    double hz = 261.6255653005986;  // sets gNoteNo and m_detune (wavetable types only)
    double duty = 0.5;
    bool metallicSet = false;  // the six fixed metallic frequencies
    Env pitch{{0, 1.0}};
    Env oscAmp{{0, 1.0}};  // values above 1 drive the shaper
    Biquad biquad1, biquad2;
    FilterConnection connection = FILTER_SERIAL;
    double biquadLevel1 = 1.0, biquadLevel2 = 1.0;
    std::vector<std::pair<double, double>> shaper;  // transfer curve points (x, y); empty: bypassed
    Vcf vcf;
    Env amp;
    double levelDb = 0.0;
};

struct Instrument {
    const wchar_t* name;
    std::vector<Partial> partials;  // P1, P2 … (at most eight)
    double voiceLevel = 1.0;
    int ampModSource = 0;  // P1 multiplied by P(k+1) + offset
    double ampModOffset = 0.0;
};

// The sixteen instruments in slot order (BD … MA).
const std::array<Instrument, kSlotCount>& FactoryKit();

// Writes a recipe into a voice: partials after the recipe's stay silent, every list is replaced.
void ApplyRecipe(const Instrument& recipe, int slot, VoiceParam& voice);

}  // namespace kitgen
