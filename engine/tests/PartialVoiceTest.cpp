/*
 * Plays single partials through SetUp, Start and Render, then checks the samples in Block and the
 * state of their envelopes, filters and cutoff rows. Plain and Rich build parameters, Started
 * turns them into a playing voice on a Rig, and Render advances that voice block by block,
 * refilling the Rig's noise first. Release and cut requests take effect while rendering, so the
 * tests render again before they look at the result. Several tests compare two voices bit for bit
 * and give each its own Rig, so that neither advances the other's noise.
 */
#include "engine/PartialVoice.h"

#include "engine/CutoffOffsetTable.h"
#include "engine/NoiseGenerator.h"
#include "model/VoiceParam.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 128;

// A point marked sustain is where the envelope holds until ReleaseEnvelopes is called.
void AddPoint(EnvParam& env, double seconds, double value, bool sustain = false) {
    env.m_controlPoints.AddPoint(seconds, value, 0, 0, sustain);
}

// A partial whose envelopes all hold 1.0 and whose filters are all bypassed.
PartialParam Plain(int type, int note = 69) {
    PartialParam p;
    p.m_type = static_cast<OscillatorType>(type);
    p.gNoteNo = note;
    p.m_partialLevel = 1.0;
    AddPoint(p.m_pitchEnv, 0.0, 1.0);
    AddPoint(p.m_oscVcaParam, 0.0, 1.0);
    AddPoint(p.m_vcaParam.m_envParam, 0.0, 1.0);
    // The cutoff envelope gets a point although the VCF is bypassed, so a test can open the filter
    // by clearing m_bThru alone. The biquads and the shaper are not touched here: their bypass
    // comes from the defaults of PartialParam.
    AddPoint(p.m_vcfParam.m_VCFFcEnv, 0.0, 1.0);
    p.m_vcfParam.m_bThru = true;
    return p;
}

// Holds the objects a voice reaches through the pointers in its context, so a Rig has to stay
// alive for as long as its voice renders.
struct Rig {
    CutoffOffsetTable table;
    NoiseGenerator noise;
    ShaperCanvasSize canvas;
    PartialContext Context() { return PartialContext{&table, &noise, &canvas}; }
};

// Renders frames samples in blocks, refilling the noise buffers per block as the mixer does.
std::vector<double> Render(Rig& rig, PartialVoice& voice, int frames, int block = kBlock) {
    std::vector<double> out;
    for (int done = 0; done < frames; done += block) {
        // The last block may be short: 300 frames in blocks of 128 render as 128, 128 and 44. A
        // block must not exceed kMaxBlockFrames, because n samples are read back from Block().
        const int n = std::min(block, frames - done);
        rig.noise.Fill(n);
        voice.Render(n);
        out.insert(out.end(), voice.Block(), voice.Block() + n);
    }
    return out;
}

// The voice is partial 2 of instrument 3, so its cutoff row is found at Entry(3, 2, velocity).
// SetUp has to come before Start, with the same instrument number.
std::unique_ptr<PartialVoice> Started(Rig& rig, const PartialParam& p, int velocity = 100) {
    auto voice = std::make_unique<PartialVoice>(2, rig.Context());
    voice->SetUp(3, &p);
    voice->Start(3, velocity);
    return voice;
}

int RisingZeroCrossings(const std::vector<double>& s) {
    int count = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0.0 && s[i] >= 0.0) ++count;
    return count;
}

// The input must not be empty, since 0.0 / 0 would give NaN.
double Rms(const std::vector<double>& s) {
    double sum = 0.0;
    for (double v : s) sum += v * v;
    return std::sqrt(sum / s.size());
}

TEST(PartialVoiceTest, OffAndUnknownTypesAreSilentAndFinished) {
    for (int type : {0, 8, 9, -1, INT_MAX}) {
        Rig rig;
        const PartialParam p = Plain(type);
        auto voice = Started(rig, p);
        // The voice has to count as finished straight after Start, before a single sample is
        // rendered.
        EXPECT_TRUE(voice->IsFinished()) << type;
        for (double v : Render(rig, *voice, 1024)) ASSERT_EQ(v, 0.0) << type;
        EXPECT_TRUE(voice->IsFinished());
    }
}

TEST(PartialVoiceTest, NotePitchSetsTheFrequency) {
    // Note 57 lies twelve semitones below 69, which halves 440 to 220. The 44100 frames rendered
    // are one second, so the crossings counted are the frequency in Hz.
    for (auto [note, hz] : {std::pair{69, 440}, std::pair{57, 220}}) {
        Rig rig;
        const PartialParam p = Plain(OSC_SINE, note);
        auto voice = Started(rig, p);
        EXPECT_NEAR(RisingZeroCrossings(Render(rig, *voice, 44100)), hz, 1) << note;
    }
}

TEST(PartialVoiceTest, StepFrequenciesAreLimitedTo20To20000Hz) {
    // 0.44 and 44000 are 440 Hz times the envelope factors 0.001 and 100 used below. NaN has to
    // land on the lower limit and not pass through.
    EXPECT_EQ(PartialVoice::LimitFrequency(0.44), 20.0);
    EXPECT_EQ(PartialVoice::LimitFrequency(44000.0), 20000.0);
    EXPECT_EQ(PartialVoice::LimitFrequency(std::nan("")), 20.0);
    EXPECT_EQ(PartialVoice::LimitFrequency(440.0), 440.0);
    for (auto [factor, hz] : {std::pair{0.001, 20.0}, std::pair{100.0, 20000.0}}) {
        Rig rig;
        PartialParam p = Plain(OSC_SAW);
        // Changes the point Plain added instead of adding a second one, so the envelope holds this
        // factor from the start.
        p.m_pitchEnv.m_controlPoints.Points()[0]->m_y = factor;
        auto voice = Started(rig, p);
        // The start frequency is not limited; the first step ramps to the limit by sample 32.
        EXPECT_DOUBLE_EQ(voice->m_saw.m_increment, 440.0 * factor / 44100.0);
        Render(rig, *voice, 31);
        EXPECT_NEAR(voice->m_saw.m_increment, hz / 44100.0, 1e-12) << factor;
    }
}

TEST(PartialVoiceTest, NoiseThroughABypassedChainIsUnchanged) {
    // Serial with every thru flag set, or an unknown connection, passes the signal as it is.
    for (int connection : {int{FILTER_SERIAL}, 7}) {
        for (int type : {OSC_WN1, OSC_WN2}) {
            Rig rig;
            PartialParam p = Plain(type);
            p.m_filterConnection = static_cast<FilterConnection>(connection);
            auto voice = Started(rig, p);
            // Filled by hand and only once, as the comparison reads the same buffer the voice
            // rendered from. Equality is exact because the level and the envelopes are all 1.0.
            rig.noise.Fill(kBlock);
            voice->Render(kBlock);
            const double* noise = rig.noise.Buffer(type == OSC_WN1 ? 0 : 1);
            for (int i = 0; i < kBlock; ++i) ASSERT_EQ(voice->Block()[i], noise[i]);
        }
    }
}

TEST(PartialVoiceTest, MetallicAndNoiseIgnorePitchAndDetune) {
    // OSC_WN1 reads noise buffer 0, which repeats from one generator to the next, so two Rigs give
    // equal noise. OSC_WN2 reads buffer 1, which differs between generators, and could not be
    // compared this way.
    for (int type : {OSC_METALLIC, OSC_WN1}) {
        Rig plainRig, bentRig;
        PartialParam plain = Plain(type);
        plain.m_metallic.m_bVandraSet = true;  // fixed frequencies, phases 0
        PartialParam bent = plain;
        bent.m_pitchEnv.m_controlPoints.Points()[0]->m_y = 3.0;
        bent.m_detune = 1200.0;
        auto a = Started(plainRig, plain);
        auto b = Started(bentRig, bent);
        EXPECT_EQ(Render(plainRig, *a, 2048), Render(bentRig, *b, 2048)) << type;
    }
}

TEST(PartialVoiceTest, ParallelBankWithBothLevelsZeroIsSilent) {
    Rig rig;
    PartialParam p = Plain(OSC_SAW);
    p.m_filterConnection = FILTER_PARALLEL;
    // Each branch is scaled by its level, so two zeros leave nothing to add up. A negative sample
    // times 0.0 gives -0.0, which still compares equal to 0.0.
    p.m_biquadLevel1 = 0.0;
    p.m_biquadLevel2 = 0.0;
    auto voice = Started(rig, p);
    for (double v : Render(rig, *voice, 4096)) ASSERT_EQ(v, 0.0);
}

TEST(PartialVoiceTest, ShaperWithoutACurveSilencesTheSerialBank) {
    Rig rig;
    PartialParam p = Plain(OSC_WN1);
    p.m_waveShaping.m_bThru = false;
    // One point spans no segment, so there is no curve to build. The open shaper then has to
    // output silence and not act as a bypass.
    p.m_waveShaping.m_controlPoints.AddPoint(0.0, 0.5, 0, 0);
    auto voice = Started(rig, p);
    for (double v : Render(rig, *voice, 1024)) ASSERT_EQ(v, 0.0);
}

TEST(PartialVoiceTest, MuteSilencesThePartial) {
    Rig rig;
    PartialParam p = Plain(OSC_SQUARE);
    p.m_mute = 1;
    auto voice = Started(rig, p);
    for (double v : Render(rig, *voice, 1024)) ASSERT_EQ(v, 0.0);
}

// A rich partial: saw through two serial biquads and an S-shaped shaper, a VCF with a falling
// cutoff envelope, an attack-decay VCA.
PartialParam Rich() {
    // Note 45 is 24 semitones below 69, thus 110 Hz: above the 60 Hz high-pass and below the 900
    // Hz peak.
    PartialParam p = Plain(OSC_SAW, 45);
    p.m_partialLevel = 0.8;
    p.m_biquad1.m_bThru = false;
    p.m_biquad1.m_type = BIQUAD_HPF;
    p.m_biquad1.m_freq = 60.0;
    p.m_biquad2.m_bThru = false;
    p.m_biquad2.m_type = BIQUAD_PEAKING;
    p.m_biquad2.m_freq = 900.0;
    p.m_biquad2.m_gain = 2.0;
    p.m_waveShaping.m_bThru = false;
    for (auto [x, y] : {std::pair{-1.0, -1.0}, {-0.3, -0.7}, {0.3, 0.7}, {1.0, 1.0}})
        p.m_waveShaping.m_controlPoints.AddPoint(x, y, 0, 0);
    p.m_vcfParam.m_bThru = false;
    p.m_vcfParam.m_offsetFreq = 800.0;
    p.m_vcfParam.m_velocityDepth = 0.5;
    AddPoint(p.m_vcfParam.m_VCFFcEnv, 0.3, 0.2);
    // Lowers Plain's first point from 1.0 to 0.0, so the VCA rises to 1.0 within 5 ms and is back
    // at 0.0 after 0.5 s.
    p.m_vcaParam.m_envParam.m_controlPoints.Points()[0]->m_y = 0.0;
    AddPoint(p.m_vcaParam.m_envParam, 0.005, 1.0);
    AddPoint(p.m_vcaParam.m_envParam, 0.5, 0.0);
    return p;
}

TEST(PartialVoiceTest, FullChainIsFiniteAudibleAndFinishes) {
    Rig rig;
    const PartialParam p = Rich();
    auto voice = Started(rig, p, 127);
    // 22050 frames are exactly 0.5 s, the time of the last VCA point. The voice still counts as
    // playing there, and the 1000 frames rendered later carry it past the end.
    const auto out = Render(rig, *voice, 22050);
    for (double v : out) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(Rms(out), 0.05);
    EXPECT_FALSE(voice->IsFinished());
    Render(rig, *voice, 1000);
    EXPECT_TRUE(voice->IsFinished());  // the VCA reached its last point at 0.5 s
}

TEST(PartialVoiceTest, ReleaseRequestPlaysTheReleaseFromTheSustainPoint) {
    Rig rig;
    PartialParam p = Plain(OSC_SINE);
    EnvParam& vca = p.m_vcaParam.m_envParam;
    AddPoint(vca, 0.01, 0.8, true);
    AddPoint(vca, 0.11, 0.0);
    auto voice = Started(rig, p);
    // The sustain point at 0.01 s is reached after 441 frames, well within these 2048.
    Render(rig, *voice, 2048);
    ASSERT_TRUE(voice->IsHoldingSustain());
    const auto held = Render(rig, *voice, 44100);
    EXPECT_FALSE(voice->IsFinished());
    // A sine held at a constant 0.8 would have an RMS of 0.57. The bound is lower because a held
    // value sinks with time, as the cutoff test below also shows.
    EXPECT_GT(Rms(held), 0.3);
    voice->ReleaseEnvelopes();
    Render(rig, *voice, 16);  // taken at the next step
    EXPECT_FALSE(voice->IsHoldingSustain());
    // The release runs from 0.01 s to 0.11 s, which is 4410 frames, and the 64 extra leave room
    // for the step at which it starts and ends.
    Render(rig, *voice, 4410 + 64);
    EXPECT_TRUE(voice->IsFinished());
}

TEST(PartialVoiceTest, ReleasedCutoffEnvelopeScalesFromWhereItWas) {
    Rig rig;
    PartialParam p = Plain(OSC_SAW);
    p.m_vcfParam.m_bThru = false;
    EnvParam& cutoff = p.m_vcfParam.m_VCFFcEnv;
    cutoff.m_controlPoints.Points()[0]->m_y = 0.2;
    AddPoint(cutoff, 0.001, 2.0, true);
    AddPoint(cutoff, 0.1, 1.0);
    auto voice = Started(rig, p);
    Render(rig, *voice, 44032 + 64);  // the held value has fallen to about half of 2.0
    voice->ReleaseEnvelopes();
    Render(rig, *voice, 32);
    // The scale is the value at release divided by that of the sustain point, about 1.0 / 2.0.
    // Scaling the release segment by it lets the cutoff go on from where it was instead of jumping
    // back to 2.0.
    EXPECT_NEAR(voice->m_vcf.m_envelope.m_releaseScale, 0.5, 0.01);
}

TEST(PartialVoiceTest, ReleaseLeavesEnvelopesWithoutSustainPointAlone) {
    Rig rig;
    PartialParam p = Plain(OSC_SINE);
    AddPoint(p.m_vcaParam.m_envParam, 0.01, 0.5);
    auto voice = Started(rig, p);
    voice->ReleaseEnvelopes();
    Render(rig, *voice, 1024);
    // The VCA passes its last point after 441 frames and ends on its own, while the pitch envelope
    // with its single point keeps running. The release request changes neither.
    EXPECT_EQ(voice->m_vca.m_player.GetState(), EnvelopePlayer::Ended);
    EXPECT_EQ(voice->m_pitch.GetState(), EnvelopePlayer::Running);
}

TEST(PartialVoiceTest, TruncateCutsWithin40Milliseconds) {
    Rig rig;
    const PartialParam p = Plain(OSC_SINE);  // a one-point VCA never ends by itself
    auto voice = Started(rig, p);
    Render(rig, *voice, 4096);
    voice->Truncate();
    // 40 ms at 44100 Hz are 1764 frames.
    const auto fade = Render(rig, *voice, 1764);
    EXPECT_TRUE(voice->IsFinished());
    // 100 samples are about one period of 440 Hz (44100 / 440 = 100.2), whose RMS at full level is
    // 0.707. A cut that dropped at once would fall below 0.6.
    EXPECT_GT(Rms({fade.begin(), fade.begin() + 100}), 0.6);  // still loud at its start
    for (int i = 1760; i < 1764; ++i) EXPECT_EQ(fade[i], 0.0);
    for (double v : Render(rig, *voice, 1024)) ASSERT_EQ(v, 0.0);
}

TEST(PartialVoiceTest, SetUpRefreshesItsCutoffRowAndTracesTheVelocityDepth) {
    Rig rig;
    RecordingTrace trace;
    // The trace has to be in place before Started runs, because SetUp is what writes the message.
    ScopedTrace scoped(trace);
    PartialParam p = Plain(OSC_SAW);
    p.m_vcfParam.m_offsetFreq = 100.0;
    p.m_vcfParam.m_velocityDepth = 1.0;
    auto voice = Started(rig, p, 127);
    EXPECT_TRUE(trace.Contains("VeloDepth: 1.000000\n"));
    // With depth 1.0 the row still holds the plain offset of 100 at velocity 80 and climbs to 7000
    // at 127. Start then takes the entry of its own velocity, so m_velocityOffset shows the same
    // 7000.
    EXPECT_EQ(rig.table.Entry(3, 2, 80), 100.0f);
    EXPECT_NEAR(rig.table.Entry(3, 2, 127), 7000.0f, 0.01f);
    EXPECT_NEAR(voice->m_vcf.m_velocityOffset, 7000.0, 0.01);
}

TEST(PartialVoiceTest, RefreshInstrumentRebuildsTheEightRows) {
    VoiceParam voice;
    for (int k = 0; k < kPartialCount; ++k) {
        // Each partial gets its own offset (100 to 800) and depth (0 to 1), so rows written to the
        // wrong partial would show up.
        voice.Partial(k)->m_vcfParam.m_offsetFreq = 100.0 * (k + 1);
        voice.Partial(k)->m_vcfParam.m_velocityDepth = k / 7.0;
    }
    CutoffOffsetTable table, expected;
    PartialVoice::RefreshInstrument(voice, 5, table);
    for (int k = 0; k < kPartialCount; ++k) {
        expected.BuildCutoffRow(5, k, 100.0 * (k + 1), k / 7.0);
        for (int v = 0; v < 128; ++v) ASSERT_EQ(table.Entry(5, k, v), expected.Entry(5, k, v));
    }
    // The refresh of instrument 5 must leave its neighbour's rows at zero.
    EXPECT_EQ(table.Entry(4, 0, 100), 0.0f);
}

TEST(PartialVoiceTest, RenderNeverWritesPastItsBuffer) {
    Rig rig;
    PartialVoice idle(0, rig.Context());
    idle.Render(512);  // never set up: nothing to do
    const PartialParam p = Plain(OSC_SAW);
    auto voice = Started(rig, p);
    rig.noise.Fill(NoiseGenerator::kCapacity);
    // A frame count above kMaxBlockFrames is limited and a negative one renders nothing. The
    // buffer must keep its size in both cases.
    voice->Render(100000);
    voice->Render(-5);
    EXPECT_EQ(voice->m_block.size(), static_cast<size_t>(PartialVoice::kMaxBlockFrames));
}

// A pooled partial started from a snapshot's prepared partial (filters designed, shaper table,
// cutoff row, metallic frequencies and envelope starts all computed beforehand) plays the same
// bits as a partial set up from the parameters, also after it played another note.
TEST(PartialVoiceTest, APreparedPartialPlaysExactlyAsOneSetUpFromItsParameters) {
    // Each edit changes the Rich partial. None picks a noise type: the pooled Rig has drawn 700
    // more noise frames by the time of the comparison, so the two noise streams would no longer
    // line up.
    const std::vector<void (*)(PartialParam&)> edits = {
        [](PartialParam&) {},
        [](PartialParam& p) { p.m_type = OSC_SQUARE; p.m_duty = 0.3; p.m_detune = 9.0; },
        [](PartialParam& p) { p.m_type = OSC_SINE; p.m_filterConnection = FILTER_PARALLEL; p.m_biquadLevel1 = 0.4; },
        [](PartialParam& p) { p.m_type = OSC_TRIANGLE; p.m_waveShaping.m_bThru = true; },
        [](PartialParam& p) { p.m_type = OSC_METALLIC; },
        [](PartialParam& p) { p.m_type = OSC_METALLIC; p.m_metallic.m_bVandraSet = true; },
        [](PartialParam& p) { p.m_type = OSC_METALLIC; p.m_metallic.m_num = 1; },
        [](PartialParam& p) { p.m_type = OSC_SAW; p.m_vcfParam.m_velocityDepth = 0.0; p.m_biquad2.m_bThru = true; },
        [](PartialParam& p) { p.m_biquad1.m_type = static_cast<BiquadType>(99); p.m_vcfParam.m_offsetFreq = -5.0; },
    };
    // Both voices get the same start phases, without which the metallic cases could not match bit
    // for bit.
    const uint32_t phases[MetallicOscillator::kMaxSquares] = {1u << 31, 12345u, 4000000000u, 7u, 99999999u, 3u};
    for (size_t c = 0; c < edits.size(); ++c) {
        PartialParam p = Rich();
        edits[c](p);
        // The earlier note has another oscillator type and pitch and no filters, so any state it
        // leaves behind in the pooled voice would change the samples that follow.
        const PartialParam before = Plain(OSC_METALLIC, 80);
        Rig plainRig, pooledRig;
        PartialVoice plain(2, plainRig.Context());
        plain.SetUp(3, &p, phases);
        plain.Start(3, 110);
        PreparedPartial prepared, earlier;
        // Prepared for instrument 3 and partial 2, the same pair the pooled voice is built and set
        // up with, so the cutoff row it brings belongs to that voice.
        prepared.Prepare(&p, 3, 2, ShaperCanvasSize::kDefault, ShaperCanvasSize::kDefault, nullptr);
        earlier.Prepare(&before, 3, 2, ShaperCanvasSize::kDefault, ShaperCanvasSize::kDefault, nullptr);
        PartialVoice pooled(2, pooledRig.Context(), true);
        pooled.SetUp(3, earlier, phases);
        pooled.Start(3, 60);
        // 700 frames stop in the middle of a 16-sample envelope step (43 x 16 = 688), so the next
        // SetUp and Start also have to reset the position within the step.
        Render(pooledRig, pooled, 700);
        pooled.SetUp(3, prepared, phases);
        pooled.Start(3, 110);
        const std::vector<double> expected = Render(plainRig, plain, 30000);
        const std::vector<double> got = Render(pooledRig, pooled, 30000);
        ASSERT_EQ(got.size(), expected.size());
        // The bytes are compared, as == would accept -0.0 for 0.0.
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(std::memcmp(&got[i], &expected[i], sizeof(double)), 0) << "case " << c << " sample " << i;
        for (int v = 0; v < CutoffOffsetTable::kVelocities; v += 9)
            EXPECT_EQ(pooledRig.table.Entry(3, 2, v), plainRig.table.Entry(3, 2, v)) << "case " << c;
    }
}

// Values an instrument file may hold: the partial neither crashes nor produces NaN or Inf.
TEST(PartialVoiceTest, HostileParametersGiveFiniteOutput) {
    // The values aim at places where arithmetic breaks down: INT_MIN minus 69 does not fit in an
    // int, INT_MAX as a note overflows the power of two behind the pitch, and 1e300 times 1e300 is
    // infinite. The edits start from Plain, so those for the VCF and the shaper clear m_bThru
    // first.
    const std::vector<void (*)(PartialParam&)> edits = {
        [](PartialParam& p) { p.gNoteNo = INT_MAX; },
        [](PartialParam& p) { p.gNoteNo = INT_MIN; p.m_detune = -1e300; },
        [](PartialParam& p) { p.m_detune = 1e300; p.m_type = OSC_SQUARE; p.m_duty = 1e300; },
        [](PartialParam& p) { p.m_pitchEnv.m_controlPoints.Points()[0]->m_y = -1.0; },
        [](PartialParam& p) { p.m_pitchEnv.m_controlPoints.Points()[0]->m_y = 1e300; },
        [](PartialParam& p) { p.m_pitchEnv.m_controlPoints.Clear(); p.m_vcaParam.m_envParam.m_controlPoints.Clear(); },
        [](PartialParam& p) { p.m_type = OSC_METALLIC; p.m_metallic.m_num = 1000000000; p.m_metallic.m_freqencyL = 0; },
        [](PartialParam& p) { p.m_biquad1.m_bThru = false; p.m_biquad1.m_freq = 30000; p.m_biquad1.m_q = 0; },
        [](PartialParam& p) { p.m_filterConnection = FILTER_PARALLEL; p.m_biquad2.m_type = BIQUAD_PEAKING; p.m_biquad2.m_gain = -1; },
        [](PartialParam& p) { p.m_filterConnection = FILTER_PARALLEL; p.m_biquadLevel1 = 1e300; p.m_biquad1.m_gain = 1e300; p.m_biquad1.m_q = 1e300; },
        [](PartialParam& p) { p.m_vcfParam.m_bThru = false; p.m_vcfParam.m_resonance = 1e300; p.m_vcfParam.m_offsetFreq = 1e300; },
        [](PartialParam& p) { p.m_vcfParam.m_bThru = false; p.m_vcfParam.m_VCFFcEnv.m_envDepth = -1; },
        [](PartialParam& p) { p.m_oscVcaParam.m_envDepth = 1e300; p.m_partialLevel = 1e300; p.m_oscVcaParam.m_controlPoints.Points()[0]->m_y = 1e300; },
        [](PartialParam& p) { p.m_partialLevel = std::nan(""); p.m_biquadLevel2 = std::numeric_limits<double>::infinity(); },
        [](PartialParam& p) {
            p.m_waveShaping.m_bThru = false;
            // Three points at the same x leave segments of zero width, where a slope would divide
            // by zero.
            for (int i = 0; i < 3; ++i) p.m_waveShaping.m_controlPoints.AddPoint(1e300, -1e300, 0, 0);
        },
    };
    for (size_t c = 0; c < edits.size(); ++c) {
        Rig rig;
        PartialParam p = Plain(OSC_SAW);
        edits[c](p);
        auto voice = Started(rig, p, 127);
        for (double v : Render(rig, *voice, 8192 * 3, PartialVoice::kMaxBlockFrames)) ASSERT_TRUE(std::isfinite(v)) << c;
    }
}

// Cut and release requests from a control thread while the audio thread renders.
TEST(PartialVoiceConcurrencyTest, RequestsFromAnotherThreadAreTakenSafely) {
    // The voice is rendered on this thread only. The control thread does no more than poll
    // IsHoldingSustain and place its two requests.
    Rig rig;
    PartialParam p = Plain(OSC_SINE);
    AddPoint(p.m_vcaParam.m_envParam, 0.001, 0.8, true);
    AddPoint(p.m_vcaParam.m_envParam, 1.0, 0.0);
    auto voice = Started(rig, p);
    std::atomic<bool> done{false};
    std::thread control([&] {
        while (!voice->IsHoldingSustain() && !done) std::this_thread::yield();
        voice->ReleaseEnvelopes();
        voice->Truncate();
    });
    // The loop has an upper bound, so a lost request makes the test fail at the last check instead
    // of hanging.
    for (int block = 0; block < 100000 && !voice->IsFinished(); ++block) Render(rig, *voice, kBlock);
    // Has to be set before join: if the voice never reached its sustain point, the control thread
    // would otherwise wait forever.
    done = true;
    control.join();
    EXPECT_TRUE(voice->IsFinished());
}

}  // namespace
