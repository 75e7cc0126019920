#include "engine/PartialLanes.h"

#include "engine/CutoffOffsetTable.h"
#include "engine/NoiseGenerator.h"
#include "engine/PartialVoice.h"
#include "engine/Wavetables.h"
#include "engine/WaveShaper.h"
#include "model/VoiceParam.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>
#include <memory>
#include <vector>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

namespace {

void AddPoint(EnvParam& env, double seconds, double value, bool sustain = false) {
    env.m_controlPoints.AddPoint(seconds, value, 0, 0, sustain);
}

// Every stage at work, every envelope moving; kind picks the serial stages and the resonant
// filter as PartialVoice::LaneKind counts them.
PartialParam OfKind(int kind, int type = OSC_SQUARE, int note = 60) {
    PartialParam p;
    p.m_type = static_cast<OscillatorType>(type);
    p.gNoteNo = note;
    p.m_duty = 0.3;
    p.m_detune = 5.0;
    p.m_partialLevel = 0.8;
    p.m_filterConnection = FILTER_SERIAL;
    p.m_biquad1.m_bThru = !(kind & 4);
    p.m_biquad1.m_type = BIQUAD_PEAKING;
    p.m_biquad1.m_freq = 700.0 + 10.0 * note;
    p.m_biquad1.m_gain = 2.0;
    p.m_waveShaping.m_bThru = !(kind & 2);
    for (auto [x, y] : {std::pair{-1.0, -1.0}, {-0.4, -0.9}, {0.3, 0.6}, {1.0, 1.0}})
        p.m_waveShaping.m_controlPoints.AddPoint(x, y, 0, 0);
    p.m_biquad2.m_bThru = !(kind & 1);
    p.m_biquad2.m_type = BIQUAD_LPF;
    p.m_biquad2.m_freq = 4000.0;
    p.m_vcfParam.m_bThru = !(kind & 8);
    p.m_vcfParam.m_resonance = 3.0;
    p.m_vcfParam.m_offsetFreq = 400.0;
    p.m_vcfParam.m_velocityDepth = 0.6;
    for (EnvParam* env : {&p.m_pitchEnv, &p.m_oscVcaParam, &p.m_vcfParam.m_VCFFcEnv, &p.m_vcaParam.m_envParam}) {
        AddPoint(*env, 0.0, 2.0);
        AddPoint(*env, 0.01, 1.0);
        AddPoint(*env, 0.03, 0.7, true);
        AddPoint(*env, 0.06, 0.0);
    }
    return p;
}

struct Note {
    CutoffOffsetTable table;
    NoiseGenerator noise;
    std::vector<std::unique_ptr<PartialVoice>> voices;
    std::array<PartialVoice*, kPartialCount> partials{};

    explicit Note(const std::vector<PartialParam>& params) {
        BuildTables();
        const PartialContext context{&table, &noise, nullptr};
        const uint32_t phases[MetallicOscillator::kMaxSquares] = {11u, 1u << 30, 3000000000u, 5u, 77u, 123456789u};
        for (int k = 0; k < kPartialCount; ++k) {
            voices.push_back(std::make_unique<PartialVoice>(k, context, true));
            voices[k]->SetUp(1, &params[k], phases);
            voices[k]->Start(1, 90 + k);
            partials[k] = voices[k].get();
        }
    }
};

enum class Lanes { None, Sse2, Processors };

// The partials' samples over `frames` in the 16-sample pieces a note renders: side by side in
// SSE2 lanes, in the processor's widest lanes, or each alone. Partial 3 fades out (a cut) at
// frame 1000 and every partial is released at 1504.
std::vector<double> Render(const std::vector<PartialParam>& params, Lanes lanes, int frames = 4000) {
    Note note(params);
    PartialLanes::ForceSse2(lanes == Lanes::Sse2);
    std::vector<double> out;
    for (int done = 0; done < frames; done += kEnvelopeStep) {
        if (done == 1000) note.partials[3]->Truncate();
        if (done == 1504)
            for (PartialVoice* p : note.partials) p->ReleaseEnvelopes();
        const int offset = done % PartialVoice::kMaxBlockFrames;
        if (lanes == Lanes::None)
            for (PartialVoice* p : note.partials) p->RenderRange(offset, kEnvelopeStep);
        else
            PartialVoice::RenderSideBySide(note.partials.data(), kPartialCount, offset, kEnvelopeStep);
        for (PartialVoice* p : note.partials) out.insert(out.end(), p->Block() + offset, p->Block() + offset + kEnvelopeStep);
    }
    PartialLanes::ForceSse2(false);
    return out;
}

TEST(PartialLanesTest, TheProcessorsWidestLanesArePicked) {
    bool avx2 = false;
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
    // AVX2 in leaf 7, and the operating system saving the 256-bit registers (OSXSAVE, XCR0).
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_OSXSAVE) && (c & bit_AVX)) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        if ((lo & 6) == 6 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) avx2 = (b & bit_AVX2) != 0;
    }
#endif
    EXPECT_EQ(PartialLanes::HasAvx2(), avx2);
    EXPECT_EQ(PartialLanes::UsesAvx2(), avx2);
    PartialLanes::ForceSse2(true);
    EXPECT_FALSE(PartialLanes::UsesAvx2());
    PartialLanes::ForceSse2(false);
    EXPECT_EQ(PartialLanes::UsesAvx2(), avx2);
}

// SSE2 lanes, AVX2 lanes (where the processor has them) and every partial alone give the same
// bits: notes of one kind of every kind (four or two lanes, then fewer once a partial fades out
// alone), and notes mixing kinds, types and the parallel bank.
TEST(PartialLanesTest, EveryWidthRendersTheBitsOfEachPartialAlone) {
    std::vector<std::vector<PartialParam>> notes;
    for (int kind = 0; kind < 16; ++kind) notes.push_back(std::vector<PartialParam>(kPartialCount, OfKind(kind)));
    std::vector<PartialParam> mixed;
    const int kinds[kPartialCount] = {15, 7, 15, 15, 9, 15, 7, 12};
    const int types[kPartialCount] = {OSC_SQUARE, OSC_SAW, OSC_SINE, OSC_METALLIC, OSC_TRIANGLE, OSC_SQUARE, OSC_SAW, OSC_OFF};
    for (int k = 0; k < kPartialCount; ++k) mixed.push_back(OfKind(kinds[k], types[k], 40 + 7 * k));
    mixed[5].m_filterConnection = FILTER_PARALLEL;
    notes.push_back(mixed);
    // Levels and gains from a file at their limits, on every other partial.
    std::vector<PartialParam> loud(kPartialCount, OfKind(13));
    for (int k = 0; k < kPartialCount; k += 2) {
        loud[k].m_partialLevel = 1e300;
        loud[k].m_biquad1.m_type = BIQUAD_LPF;
        loud[k].m_biquad1.m_gain = 1e300;
        loud[k].m_biquad2.m_gain = 1e300;
        loud[k].m_vcfParam.m_resonance = 1e300;
        loud[k].m_oscVcaParam.m_envDepth = 1e300;
        loud[k].m_vcaParam.m_envParam.m_envDepth = 1e300;
    }
    notes.push_back(loud);
    for (size_t n = 0; n < notes.size(); ++n) {
        const std::vector<double> alone = Render(notes[n], Lanes::None);
        for (Lanes lanes : {Lanes::Sse2, Lanes::Processors}) {
            const std::vector<double> got = Render(notes[n], lanes);
            ASSERT_EQ(got.size(), alone.size());
            ASSERT_EQ(std::memcmp(got.data(), alone.data(), alone.size() * sizeof(double)), 0)
                << "note " << n << (lanes == Lanes::Sse2 ? " in SSE2 lanes" : " in the processor's lanes");
        }
    }
}

// The lanes' wave shaper at its edges (the table's ends, just inside and outside -1 and 1, where
// (x + 1) x 50 rounds up to the end of the table, infinities and NaN) and between its entries:
// the same bits as WaveShaper::Process, in SSE2 and AVX2 lanes alike.
TEST(PartialLanesTest, TheLanesShaperIsTheShapersOwnAtEveryEdge) {
    WaveShaper::Table tables[4];
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < WaveShaper::kTableSize; ++i) tables[t][i] = std::sin(0.031 * (t + 1) * i) - 0.2 * t;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> inputs = {-inf, -2.0, -1.0, std::nextafter(-1.0, -2.0), std::nextafter(-1.0, 0.0), -0.5, -0.0, 0.0,
                                  0.013, 0.5, std::nextafter(1.0, 0.0), 1.0, std::nextafter(1.0, 2.0), 7.0, inf,
                                  std::numeric_limits<double>::quiet_NaN(), 0.98, 0.999999999999};
    for (int i = 0; i <= 400; ++i) inputs.push_back(-1.0 + i / 200.0);
    const WaveShaper::Table* lanes[4] = {&tables[0], &tables[1], &tables[2], &tables[3]};
    for (bool sse2 : {true, false}) {
        PartialLanes::ForceSse2(sse2);
        const int width = PartialLanes::Width();
        for (size_t first = 0; first + 4 <= inputs.size(); ++first) {
            double out[4] = {};
            ASSERT_TRUE(PartialLanes::Shape(lanes, &inputs[first], out, width));
            for (int l = 0; l < width; ++l) {
                const double expected = WaveShaper::Process(tables[l], inputs[first + l]);
                EXPECT_EQ(std::memcmp(&out[l], &expected, sizeof(double)), 0)
                    << "x " << inputs[first + l] << " lane " << l << " width " << width;
            }
        }
    }
    PartialLanes::ForceSse2(false);
}

}  // namespace
