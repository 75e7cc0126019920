// Fixed checksums of what the engine renders for a set of instruments that reaches every stage of
// the chain, so that work on the speed of the render path cannot change the sound unnoticed. A
// checksum may change only together with a deliberate change of the sound.
#include "engine/CutoffOffsetTable.h"
#include "engine/Engine.h"
#include "engine/EngineEvent.h"
#include "engine/NoiseGenerator.h"
#include "engine/PartialVoice.h"
#include "model/DefaultKit.h"
#include "testsupport/Envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

void AddPoint(EnvParam& env, double seconds, double value, bool sustain = false) {
    env.m_controlPoints.AddPoint(seconds, value, 0, 0, sustain);
}

// Attack, decay to a held point, release.
void HeldEnvelope(EnvParam& env, double start, double peak, double held) {
    AddPoint(env, 0.0, start);
    AddPoint(env, 0.01, peak);
    AddPoint(env, 0.08, held, true);
    AddPoint(env, 0.3, 0.0);
}

// Attack and decay to silence after length seconds: the note ends by itself.
void Decay(EnvParam& env, double length) {
    AddPoint(env, 0.0, 0.2);
    AddPoint(env, 0.004, 1.0);
    AddPoint(env, length, 0.0);
}

void Shaper(PartialParam& p) {
    p.m_waveShaping.m_bThru = false;
    for (auto [x, y] : {std::pair{-1.0, -1.0}, {-0.5, -0.9}, {0.2, 0.6}, {1.0, 1.0}})
        p.m_waveShaping.m_controlPoints.AddPoint(x, y, 0, 0);
}

void Biquads(PartialParam& p, BiquadType t1, double f1, BiquadType t2, double f2) {
    p.m_biquad1.m_type = t1;
    p.m_biquad1.m_freq = f1;
    p.m_biquad1.m_gain = 1.8;
    p.m_biquad1.m_q = 2.0;
    p.m_biquad2.m_type = t2;
    p.m_biquad2.m_freq = f2;
    p.m_biquad2.m_gain = 0.6;
}

void Resonant(PartialParam& p, double resonance, double offset) {
    p.m_vcfParam.m_bThru = false;
    p.m_vcfParam.m_resonance = resonance;
    p.m_vcfParam.m_offsetFreq = offset;
    p.m_vcfParam.m_velocityDepth = 0.5;
    HeldEnvelope(p.m_vcfParam.m_VCFFcEnv, 3.0, 6.0, 2.0);
}

// Eight partials, one per oscillator type and a second square, each with a different chain: both
// filter connections, every serial combination of the bank, the shaper and the resonant filter.
// Every amplitude envelope decays, so the note ends by itself after about 0.4 s.
void EveryPath(VoiceParam& voice) {
    const OscillatorType types[kPartialCount] = {OSC_SINE, OSC_SAW,  OSC_TRIANGLE, OSC_SQUARE,
                                                 OSC_METALLIC, OSC_WN1, OSC_WN2, OSC_SQUARE};
    for (int k = 0; k < kPartialCount; ++k) {
        PartialParam& p = *voice.Partial(k);
        p = PartialParam();
        p.m_type = types[k];
        p.gNoteNo = 40 + 7 * k;
        p.m_detune = k * 3.0 - 9.0;
        p.m_duty = 0.1 + 0.1 * k;
        p.m_partialLevel = 0.3;
        p.m_metallic.m_bThru = k == 4 ? 0 : 1;
        AddPoint(p.m_pitchEnv, 0.0, 1.5);
        AddPoint(p.m_pitchEnv, 0.05 + 0.01 * k, 1.0);
        AddPoint(p.m_pitchEnv, 0.4, 0.5);
        Decay(p.m_oscVcaParam, 0.25 + 0.02 * k);
        Decay(p.m_vcaParam.m_envParam, 0.3 + 0.01 * k);
        Biquads(p, static_cast<BiquadType>(k % kBiquadTypeCount), 600.0 + 300.0 * k,
                static_cast<BiquadType>((k + 3) % kBiquadTypeCount), 4000.0 - 200.0 * k);
        p.m_filterConnection = k % 2 == 0 ? FILTER_PARALLEL : FILTER_SERIAL;
        p.m_biquadLevel1 = 0.7;
        p.m_biquadLevel2 = 0.4;
        // Serial banks: everything, shaper only, nothing, biquad 2 only.
        p.m_biquad1.m_bThru = !(k == 1);
        p.m_biquad2.m_bThru = !(k == 1 || k == 7);
        if (k == 1 || k == 3) Shaper(p);
        if (k % 3 != 2) Resonant(p, 1.0 + k, 200.0 + 100.0 * k);
    }
}

// Held until a note-off: every envelope has a sustain point; partial 1 is amplitude-modulated by
// partial 3, and one partial is muted.
void Held(VoiceParam& voice) {
    for (int k = 0; k < kPartialCount; ++k) {
        PartialParam& p = *voice.Partial(k);
        p = PartialParam();
        p.m_type = static_cast<OscillatorType>(1 + k % 7);
        p.gNoteNo = 50 + 5 * k;
        p.m_partialLevel = 0.4;
        p.m_mute = k == 5 ? 1 : 0;
        HeldEnvelope(p.m_pitchEnv, 1.2, 1.0, 0.9);
        HeldEnvelope(p.m_oscVcaParam, 0.0, 1.0, 0.7);
        HeldEnvelope(p.m_vcaParam.m_envParam, 0.1, 1.0, 0.6);
        p.m_filterConnection = FILTER_SERIAL;
        Biquads(p, BIQUAD_PEAKING, 900.0, BIQUAD_LPF, 5000.0);
        p.m_biquad1.m_bThru = k % 2 != 0;
        p.m_biquad2.m_bThru = k % 3 != 0;
        if (k % 2 == 0) Shaper(p);
        if (k < 4) Resonant(p, 4.0, 300.0);
    }
    voice.m_partialParam1.m_ampModSource = 2;
    voice.m_partialParam1.m_amdModDCOffset = 0.5;
    voice.m_voicePan = 0.3;
}

// One partial that ends after 50 ms: notes of it finish inside longer render calls.
void Short(VoiceParam& voice) {
    for (int k = 0; k < kPartialCount; ++k) *voice.Partial(k) = PartialParam();
    PartialParam& p = voice.m_partialParam1;
    p.m_type = OSC_SAW;
    p.m_partialLevel = 0.9;
    AddPoint(p.m_oscVcaParam, 0.0, 1.0);
    Decay(p.m_vcaParam.m_envParam, 0.05);
    voice.m_partialParam1.m_ampModSource = 1;  // modulated by a silent partial
    voice.m_partialParam1.m_amdModDCOffset = 0.8;
    voice.m_voicePan = 0.8;
}

std::unique_ptr<Kit> ChecksumKit() {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);  // slots 4 and up play the default instruments
    EveryPath(*kit->Voice(0));
    Held(*kit->Voice(1));
    Short(*kit->Voice(2));
    // A copy of the held instrument with the bench's amplitude modulation by partial 8.
    Held(*kit->Voice(3));
    kit->Voice(3)->m_partialParam1.m_ampModSource = 7;
    return kit;
}

struct Event {
    int frame;
    std::function<void(KitMixer&)> act;
};

// Note-ons and note-offs at fixed frames; each takes effect before the first render call that
// starts at or after its frame, so calls of every size see notes start, release and finish at
// places of their own within the call.
std::vector<Event> Script() {
    auto on = [](int slot, int velocity) { return [=](KitMixer& m) { m.NoteOn(slot, velocity); }; };
    auto off = [](int slot) { return [=](KitMixer& m) { m.NoteOff(slot); }; };
    return {
        {0, on(0, 127)},     {0, on(2, 100)},      {0, on(5, 120)},      {300, on(1, 90)},
        {2500, on(2, 60)},   {3000, on(3, 127)},   {4000, on(0, 70)},    {6000, on(2, 127)},
        {9000, off(1)},      {9100, off(1)},       {12000, on(8, 110)},  {12000, on(1, 127)},
        {14000, off(3)},     {15000, off(0)},      {16000, on(2, 30)},   {20000, on(10, 100)},
        {22000, on(3, 100)}, {22000, on(3, 50)},   {23000, off(3)},      {26000, [](KitMixer& m) { m.StopAllNotes(); }},
        {27000, on(4, 127)}, {30000, on(1, 127)},  {33000, off(1)},
    };
}

constexpr int kScriptFrames = 40000;

// FNV-1a over the rendered 16-bit frames.
std::uint64_t Fnv(const std::vector<std::int16_t>& samples) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        for (int b = 0; b < 2; ++b) {
            hash ^= (u >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

// The script rendered by a fresh engine in calls of at most block frames.
std::vector<std::int16_t> RenderScript(int block) {
    auto kit = ChecksumKit();
    auto engine = std::make_unique<Engine>(RandomSource::Seed{1234});
    KitMixer& mixer = engine->Mixer();
    mixer.AttachKit(kit.get());
    mixer.Enable();
    const std::vector<Event> script = Script();
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(kScriptFrames));
    std::size_t next = 0;
    for (int done = 0; done < kScriptFrames;) {
        while (next < script.size() && script[next].frame <= done) script[next++].act(mixer);
        const int frames = std::min(block, kScriptFrames - done);
        EXPECT_EQ(mixer.Render(out.data() + 2 * static_cast<std::size_t>(done), frames), frames);
        done += frames;
    }
    return out;
}

TEST(RenderChecksumTest, TheScriptRendersToItsKnownChecksumForEveryBlockSize) {
    struct Case {
        int block;
        std::uint64_t checksum;
    };
    const Case cases[] = {
        {1, 0x228ea526c5ca8369ull},    {37, 0xdcb097d2992d76d5ull},   {128, 0x6150164998878addull},
        {1000, 0x4d174ffa29d52622ull}, {8192, 0x7e4cbddf7ea7e20dull},
    };
    for (const Case& c : cases) {
        const std::vector<std::int16_t> out = RenderScript(c.block);
        EXPECT_EQ(Fnv(out), c.checksum) << "block " << c.block << ": 0x" << std::hex << Fnv(out);
    }
}

// Four slots whose notes hold until a note-off (so that up to sixteen notes of one slot sound at
// once), the rest the default instrument, which ends by itself.
std::unique_ptr<Kit> HeldKit() {
    auto kit = std::make_unique<Kit>();
    initDefaultKit(*kit);
    for (int slot = 0; slot < 4; ++slot) {
        PartialParam& p = kit->Voice(slot)->m_partialParam1;
        p.m_vcaParam.m_envParam.m_controlPoints.SetPoints(HeldEnvelopePoints());
        p.gNoteNo = 45 + 7 * slot;
    }
    return kit;
}

// Sixteen notes on each of slots 0..7, overlapping; note-offs for the held slots 0..3, two of them
// more than their notes; one note of slot 12. Events in frame order.
std::vector<EngineEvent> DenseScript(int frames) {
    std::vector<EngineEvent> events;
    for (int at = 0; at < frames; at += 37) {
        const int k = at / 37;
        if (k < 16 * 8) events.push_back(EngineEvent::NoteOnAt(at, k % 8, 40 + k % 88));
        if (k > 200 && k < 240) events.push_back(EngineEvent::NoteOffAt(at, k % 4));
        if (k == 300) events.push_back(EngineEvent::NoteOnAt(at, 12, 127));
    }
    return events;
}

// The dense script rendered in calls of 100 frames, each call with its events.
std::vector<std::int16_t> RenderDense(Kit& kit) {
    constexpr int kDenseFrames = 24000;
    constexpr int kBlock = 100;
    auto engine = std::make_unique<Engine>(RandomSource::Seed{4321});
    KitMixer& mixer = engine->Mixer();
    mixer.AttachKit(&kit);
    mixer.Enable();
    const std::vector<EngineEvent> script = DenseScript(kDenseFrames);
    std::vector<std::int16_t> out(2 * static_cast<std::size_t>(kDenseFrames));
    std::size_t next = 0;
    std::vector<EngineEvent> call;
    for (int done = 0; done < kDenseFrames; done += kBlock) {
        call.clear();
        for (; next < script.size() && script[next].frame < done + kBlock; ++next) {
            call.push_back(script[next]);
            call.back().frame -= done;
        }
        mixer.Render(out.data() + 2 * static_cast<std::size_t>(done), kBlock, call.data(),
                     static_cast<int>(call.size()));
    }
    return out;
}

// The checksum of the dense script as the engine rendered it before slots had play rules: with
// the default rules, and with rules that have nothing to act on (a choke group no other slot is
// in, one shot on slots that get no note-off, mono on a slot that plays once, the longest choke
// time), it must stay the same.
TEST(RenderChecksumTest, TheDefaultPlayRulesAndRulesWithNothingToActOnRenderAsBefore) {
    constexpr std::uint64_t kBefore = 0x41e50e71e2eff659ull;
    const struct {
        const char* name;
        std::function<void(Kit&)> rules;
    } cases[] = {
        {"defaults", [](Kit&) {}},
        {"defaults set again", [](Kit& kit) {
             for (SlotSettings& slot : kit.m_slots) slot.SetRules(PlayRules{});
         }},
        {"a group of one, one shot without note-offs, mono once, long chokes", [](Kit& kit) {
             PlayRules rules;
             rules.chokeGroup = 3;
             rules.chokeMs = 500;
             kit.m_slots[5].SetRules(rules);
             rules = PlayRules{};
             rules.trigger = TriggerMode::OneShot;
             kit.m_slots[6].SetRules(rules);
             kit.m_slots[7].SetRules(rules);
             rules.trigger = TriggerMode::Mono;
             kit.m_slots[12].SetRules(rules);
             for (int slot = 0; slot < 4; ++slot) {
                 PlayRules held;
                 held.chokeMs = 500;
                 kit.m_slots[slot].SetRules(held);
             }
         }},
    };
    for (const auto& c : cases) {
        const auto kit = HeldKit();
        c.rules(*kit);
        const std::uint64_t checksum = Fnv(RenderDense(*kit));
        EXPECT_EQ(checksum, kBefore) << c.name << ": 0x" << std::hex << checksum;
    }
}

#ifndef _WIN32
// Every partial of the script's first, second and third instruments alone, in double precision:
// rendered in calls of 1, 37, 128 and 1000 samples by turns, released after 0.2 s and cut after
// 0.5 s. The bits of every sample go into the checksum.
std::uint64_t PartialChecksum() {
    auto kit = ChecksumKit();
    CutoffOffsetTable table;
    RandomSource random(RandomSource::Seed{99});
    NoiseGenerator noise(&random);
    ShaperCanvasSize canvas;
    const PartialContext context{&table, &noise, &canvas, &random};
    std::uint64_t hash = 14695981039346656037ull;
    const int sizes[] = {1, 37, 128, 1000};
    for (int slot = 0; slot < 3; ++slot) {
        for (int k = 0; k < kPartialCount; ++k) {
            auto voice = std::make_unique<PartialVoice>(k, context);
            voice->SetUp(slot, kit->Voice(slot)->Partial(k));
            voice->Start(slot, 100);
            bool released = false;
            bool cut = false;
            int done = 0;
            for (int call = 0; done < 30000; ++call) {
                if (done >= 8820 && !released) voice->ReleaseEnvelopes(), released = true;
                if (done >= 22050 && !cut) voice->Truncate(), cut = true;
                const int n = sizes[call % 4];
                noise.Fill(n);
                voice->Render(n);
                for (int i = 0; i < n; ++i) {
                    std::uint64_t bits;
                    std::memcpy(&bits, voice->Block() + i, sizeof bits);
                    hash = (hash ^ bits) * 1099511628211ull;
                }
                done += n;
            }
        }
    }
    return hash;
}
#endif

// The mathematical library of the platform computes the coefficients; its last bits differ
// between C runtimes, so each checksum holds for one C library only: glibc's 64-bit libm, or its
// 32-bit one (x87 code, whose sin, cos, tan, pow, log10 and exp2 round differently), which the
// i686 build run under qemu-i386 links. The 16-bit checksums above hold everywhere.
TEST(RenderChecksumTest, EveryPartialRendersToItsKnownDoublePrecisionChecksum) {
#ifdef _WIN32
    GTEST_SKIP() << "the checksum belongs to the native C runtime";
#else
#if defined(__i386__)
    const std::uint64_t expected = 0xb785d7e322e1e025ull;
#else
    const std::uint64_t expected = 0x82d1a5144a5c2352ull;
#endif
    const std::uint64_t checksum = PartialChecksum();
    EXPECT_EQ(checksum, expected) << "0x" << std::hex << checksum;
#endif
}

}  // namespace
