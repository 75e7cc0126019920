#include "tools/kitgen/Recipes.h"

#include <algorithm>
#include <cmath>

namespace kitgen {

namespace {

// The quietest value an envelope point holds: the engine's floor of -100 dB.
constexpr double kSilent = 0.00001;

// Rises to 1 in attackMs (at once for 0) and falls by 60 dB over t60Ms after that. Segments are
// straight in decibels, so the last point (-100 dB) lies at 100/60 of the T60.
Env Decay(double t60Ms, double attackMs = 0.0) {
    Env env;
    if (attackMs > 0.0) env.push_back({0, 0.0});
    env.push_back({attackMs, 1.0});
    env.push_back({attackMs + t60Ms * 100.0 / 60.0, kSilent});
    return env;
}

Biquad Lpf(double hz, double q = 0.707) { return {true, BIQUAD_LPF, hz, q, 1.0}; }
Biquad Hpf(double hz, double q = 0.707) { return {true, BIQUAD_HPF, hz, q, 1.0}; }
Biquad BandPass(double hz, double q, double gain = 1.0) { return {true, BIQUAD_BAND_PASS, hz, q, gain}; }

// A tanh curve through nine points: drive 1 is nearly straight, 3 clips softly but firmly.
std::vector<std::pair<double, double>> SoftClip(double drive) {
    std::vector<std::pair<double, double>> curve;
    for (int i = 0; i <= 8; ++i) {
        const double x = -1.0 + 0.25 * i;
        curve.emplace_back(x, std::tanh(drive * x) / std::tanh(drive));
    }
    return curve;
}

Partial Tone(OscillatorType type, double hz) {
    Partial p;
    p.type = type;
    p.hz = hz;
    return p;
}

Partial Noise() { return Tone(OSC_WN1, 0.0); }

Partial Metal() {
    Partial p;
    p.type = OSC_METALLIC;
    p.metallicSet = true;
    return p;
}

// The filter's damping is 1 / max(0.7, resonance), and it stays stable only while its frequency
// coefficient plus the damping stays below 1.99: from resonance 1.02 on that holds up to its
// highest cutoff (7300 Hz). Below, a cutoff that the envelope or the velocity pushes high makes
// it ring and clip.
constexpr double kSteadyResonance = 1.05;

// Velocity makes these darker: the cutoff sits low at soft notes and opens towards 7 kHz as the
// velocity rises above 80.
Vcf VelocityLowPass(double offsetHz, double depth, Env cutoff = {{0, 1.0}}) {
    return {true, offsetHz, kSteadyResonance, depth, std::move(cutoff)};
}

// ---- the instruments -----------------------------------------------------------------------
// Voice levels leave each sound's peak near -8 dBFS (hats, cymbal and shakers lower) at full
// velocity, so a busy pattern does not drive the mix into its clipping.

// A sine swept down from 2.5 times its pitch, the sweep heard as the punch; a low-passed click.
Instrument Kick() {
    Partial body = Tone(OSC_SINE, 55.0);
    body.pitch = {{0, 2.5}, {8, 1.6}, {40, 1.05}, {300, 1.0}};
    body.amp = Decay(650, 1);
    body.shaper = SoftClip(1.5);
    body.oscAmp = {{0, 1.1}};
    body.vcf = VelocityLowPass(60, 0.6);
    Partial click = Noise();
    click.biquad1 = Lpf(3000);
    click.amp = Decay(15);
    click.levelDb = -10;
    click.vcf = VelocityLowPass(300, 0.7);
    return {L"Kick", {body, click}, 0.6};
}

// Two drum-head tones and the rattle of the snares: noise with a falling cutoff.
Instrument Snare() {
    Partial low = Tone(OSC_TRIANGLE, 180.0);
    low.pitch = {{0, 1.4}, {15, 1.05}, {80, 1.0}};
    low.amp = Decay(180, 0.5);
    Partial high = Tone(OSC_SINE, 330.0);
    high.amp = Decay(110, 0.5);
    high.levelDb = -6;
    Partial noise = Noise();
    noise.biquad1 = Hpf(1200);
    noise.biquad2 = Lpf(7000);
    noise.vcf = VelocityLowPass(1000, 0.5, {{0, 4.7}, {150, 1.5}});
    noise.amp = Decay(250, 0.5);
    return {L"Snare", {low, high, noise}, 0.36};
}

// A sine sliding down a little as the head relaxes, rounded by a soft clipper; a touch of noise.
Instrument Tom(const wchar_t* name, double hz, double t60Ms) {
    Partial body = Tone(OSC_SINE, hz);
    body.pitch = {{0, 1.25}, {60, 1.03}, {300, 1.0}};
    body.oscAmp = {{0, 1.0}};
    body.shaper = SoftClip(1.5);
    body.vcf = VelocityLowPass(hz * 0.8, 0.6);
    body.amp = Decay(t60Ms, 1);
    Partial skin = Noise();
    skin.biquad1 = Lpf(1500);
    skin.amp = Decay(120);
    skin.levelDb = -20;
    return {name, {body, skin}, 0.55};
}

// Two clipped, high-passed tones of 50 ms: the click of stick on rim.
Instrument RimShot() {
    Partial low = Tone(OSC_SINE, 455.0);
    low.oscAmp = {{0, 1.5}};
    low.shaper = SoftClip(2.0);
    low.biquad2 = Hpf(400);
    low.amp = Decay(50, 0.2);
    Partial high = Tone(OSC_SINE, 1667.0);
    high.oscAmp = {{0, 1.5}};
    high.shaper = SoftClip(2.0);
    high.biquad2 = Hpf(400);
    high.amp = Decay(50, 0.2);
    high.levelDb = -8;
    low.vcf = VelocityLowPass(900, 0.5);
    high.vcf = low.vcf;
    return {L"Rim Shot", {low, high}, 0.3};
}

// Band-passed noise in four bursts 10 ms apart (hands that never meet at once), then the room.
Instrument Clap() {
    Partial bursts = Noise();
    bursts.biquad1 = BandPass(1100, 1.6, 2.0);
    bursts.vcf = VelocityLowPass(1500, 0.5);
    bursts.amp = {{0, 1.0}, {9.5, 0.2}, {10, 1.0}, {19.5, 0.2}, {20, 1.0}, {29.5, 0.2}, {30, 1.0}, {67, kSilent}};
    Partial tail = Noise();
    tail.biquad1 = BandPass(1100, 1.6, 2.0);
    tail.vcf = VelocityLowPass(1500, 0.5);
    tail.amp = Decay(260, 3);
    tail.levelDb = -6;
    return {L"Clap", {bursts, tail}, 0.6};
}

// Two squares a fifth-ish apart, band-passed, with their fundamentals kept in parallel.
Instrument Cowbell() {
    Partial low = Tone(OSC_SQUARE, 540.0);
    low.connection = FILTER_PARALLEL;
    low.biquad1 = BandPass(2640, 1.2, 1.0);
    low.biquad2 = Lpf(900);
    low.biquadLevel2 = 0.6;
    low.vcf = VelocityLowPass(1200, 0.6);
    low.amp = {{0, 1.0}, {50, 0.5}, {650, 0.001}, {800, kSilent}};
    Partial high = low;
    high.hz = 800.0;
    high.levelDb = 1.5;
    return {L"Cowbell", {low, high}, 0.35};
}

// The six-square metallic bank in a low and a high band, each with its own decay.
Instrument Cymbal() {
    Partial low = Metal();
    low.biquad1 = BandPass(3440, 1.0, 3.0);
    low.biquad2 = Hpf(2500);
    low.amp = Decay(2000, 0.5);
    Partial high = Metal();
    high.biquad1 = BandPass(7100, 1.0, 3.0);
    high.biquad2 = Hpf(5000);
    high.amp = Decay(500, 0.5);
    Partial shimmer = high;
    shimmer.amp = Decay(1400, 0.5);
    shimmer.levelDb = -6;
    return {L"Cymbal", {low, high, shimmer}, 0.4};
}

// The metallic bank high in the treble; open and closed differ only in their decay.
Instrument HiHat(const wchar_t* name, double t60Ms) {
    Partial metal = Metal();
    metal.biquad1 = BandPass(7100, 1.2, 6.0);
    metal.biquad2 = Hpf(5500);
    metal.amp = Decay(t60Ms, 0.5);
    return {name, {metal}, 0.45};
}

// A driven sine whose overtones the cutoff takes away in 30 ms, and a short slap of noise.
Instrument Conga(const wchar_t* name, double hz, double t60Ms) {
    Partial body = Tone(OSC_SINE, hz);
    body.pitch = {{0, 1.08}, {15, 1.0}};
    body.oscAmp = {{0, 1.3}};
    body.shaper = SoftClip(2.0);
    body.vcf = VelocityLowPass(hz, 0.6, {{0, 1.0}, {30, 0.3}});
    body.amp = Decay(t60Ms, 0.5);
    Partial slap = Noise();
    slap.biquad1 = Hpf(2500);
    slap.amp = Decay(7);
    slap.levelDb = -10;
    return {name, {body, slap}, 0.42};
}

// A short 2.5 kHz ring, as of a hard-wood resonator.
Instrument Claves() {
    Partial wood = Tone(OSC_SINE, 2500.0);
    wood.amp = Decay(45, 0.2);
    return {L"Claves", {wood}, 0.45};
}

// High noise that swells for 20 ms and is gone 12 ms later: beads thrown against the shell.
Instrument Maracas() {
    Partial shake = Noise();
    shake.biquad1 = Hpf(5500);
    shake.biquad2 = Lpf(11000);
    shake.biquad1.gain = 1.4;
    shake.amp = {{0, 0.0}, {20, 1.0}, {32, 0.001}, {40, kSilent}};
    return {L"Maracas", {shake}, 0.4};
}

// ---- from recipe to voice --------------------------------------------------------------------

// The envelope player renews its target every 16 samples and evaluates a segment at the next
// step, beyond the segment's end when that is not on a step: a short rise ending between steps
// overshoots by orders of magnitude. So every point sits on a 16-sample step, as the envelope
// editor places them, and no two points share a step.
int StepSamples(double ms) { return static_cast<int>(std::lround(ms * 44.1 / 16.0)) * 16; }

// The time given to AddPoint for a point at the given sample (truncated back to that sample).
double SecondsOfSample(int sample) { return sample == 0 ? 0.00001 : (sample + 0.5) / 44100.0; }

void SetEnvelope(EnvParam& env, const Env& points) {
    ControlPointList& list = env.m_controlPoints;
    list.Clear();
    int previous = -16;
    for (size_t i = 0; i < points.size(); ++i) {
        const bool last = i + 1 == points.size();
        const int sample = std::max(StepSamples(points[i].ms), previous + 16);
        previous = sample;
        list.AddPoint(SecondsOfSample(sample), points[i].value, i == 0 ? 1 : 0,
                      last && points[i].value <= kSilent ? 1 : 0);
    }
}

void SetBiquad(BiquadParam& param, const Biquad& biquad) {
    param.m_type = biquad.type;
    param.m_freq = biquad.hz;
    param.m_q = biquad.q;
    param.m_gain = biquad.gain;
    param.m_bThru = !biquad.on;
}

void ApplyPartial(const Partial& recipe, PartialParam& p) {
    p.m_type = recipe.type;
    if (recipe.hz > 0.0) {
        const double semitones = 12.0 * std::log2(recipe.hz / 440.0);
        p.gNoteNo = 69 + static_cast<int>(std::lround(semitones));
        p.m_detune = (semitones - (p.gNoteNo - 69)) * 100.0;
    }
    p.m_duty = recipe.duty;
    p.m_metallic.m_bVandraSet = recipe.metallicSet;
    p.m_metallic.m_bThru = recipe.type == OSC_METALLIC ? 0 : 1;
    SetEnvelope(p.m_pitchEnv, recipe.pitch);
    SetEnvelope(p.m_oscVcaParam, recipe.oscAmp);
    SetBiquad(p.m_biquad1, recipe.biquad1);
    SetBiquad(p.m_biquad2, recipe.biquad2);
    p.m_filterConnection = recipe.connection;
    p.m_biquadLevel1 = recipe.biquadLevel1;
    p.m_biquadLevel2 = recipe.biquadLevel2;
    ControlPointList& curve = p.m_waveShaping.m_controlPoints;
    curve.Clear();
    if (recipe.shaper.empty()) {
        curve.AddPoint(-1.0, -1.0, 1, 0);
        curve.AddPoint(1.0, 1.0, 1, 0);
    } else {
        for (size_t i = 0; i < recipe.shaper.size(); ++i) {
            const bool end = i == 0 || i + 1 == recipe.shaper.size();
            curve.AddPoint(recipe.shaper[i].first, recipe.shaper[i].second, end ? 1 : 0, 0);
        }
    }
    p.m_waveShaping.m_bThru = recipe.shaper.empty();
    p.m_vcfParam.m_bThru = !recipe.vcf.on;
    p.m_vcfParam.m_offsetFreq = recipe.vcf.offsetHz;
    p.m_vcfParam.m_resonance = recipe.vcf.resonance;
    p.m_vcfParam.m_velocityDepth = recipe.vcf.velocityDepth;
    SetEnvelope(p.m_vcfParam.m_VCFFcEnv, recipe.vcf.cutoff);
    SetEnvelope(p.m_vcaParam.m_envParam, recipe.amp);
    p.m_partialLevel = std::pow(10.0, recipe.levelDb / 20.0);
    p.m_amdModDCOffset = 0.0;
    p.m_ampModSource = 0;
}

}  // namespace

const std::array<Instrument, kSlotCount>& FactoryKit() {
    static const std::array<Instrument, kSlotCount> kit = {
        Kick(),
        Snare(),
        Tom(L"Lo Tom", 95.0, 400),
        Tom(L"Mid Tom", 135.0, 260),
        Tom(L"Hi Tom", 185.0, 240),
        RimShot(),
        Clap(),
        Cowbell(),
        Cymbal(),
        HiHat(L"Open HH", 500),
        HiHat(L"Closed HH", 70),
        Conga(L"Lo Conga", 185.0, 315),
        Conga(L"Mid Conga", 280.0, 175),
        Conga(L"Hi Conga", 400.0, 140),
        Claves(),
        Maracas(),
    };
    return kit;
}

void ApplyRecipe(const Instrument& recipe, int slot, VoiceParam& voice) {
    voice.m_name = recipe.name;
    voice.m_bON = true;
    voice.m_voiceNo = slot;
    voice.m_voiceLevel = recipe.voiceLevel;
    voice.m_voicePan = 0.5;
    for (int k = 0; k < kPartialCount; ++k) {
        PartialParam& p = *voice.Partial(k);
        if (k < static_cast<int>(recipe.partials.size())) {
            ApplyPartial(recipe.partials[static_cast<size_t>(k)], p);
        } else {
            p.m_type = OSC_OFF;
            p.m_partialLevel = 0.0;
        }
    }
    voice.m_partialParam1.m_ampModSource = recipe.ampModSource;
    voice.m_partialParam1.m_amdModDCOffset = recipe.ampModOffset;
    ClearHistories(voice);
}

}  // namespace kitgen
