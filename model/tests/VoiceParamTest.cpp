/*
 * Checks that voices and partials start with their defaults and that copying one gives equal
 * values on separate curve points. The Fill helpers load a parameter tree with values worked out
 * from a seed, the ExpectSame helpers walk two trees side by side from voice to partial to curve
 * to point, and the main copy tests fill, copy and compare in that order. The comparison fails on
 * a shared point, so a filled tree can't be compared with itself. The remaining tests cover
 * defaults, lookups by index and the undo history.
 */
#include "model/Kit.h"
#include "model/VoiceParam.h"
#include "model/tests/PointExpectations.h"

#include <gtest/gtest.h>

namespace {

// Leaves a new list with two points, and later tests lean on the details: the first point has m_y
// 1.0 and an untouched bpPoint, the last one carries Sustain and a bpPoint made from the seed,
// such as (4, -4) for seed 4.
void AddCurvePoints(ControlPointList& l, int seed) {
    l.AddPoint(0.00001, 1.0, 1, 0);
    l.AddPoint(0.25 * seed, 0.5, 0, 1)->Sustain = 1;
    l.Points().back()->bpPoint = PixelPoint{seed, -seed};
    l.MarkRelease();
}

// A partial with every field away from its default, distinct for each seed.
void FillPartial(PartialParam& p, int seed) {
    const double s = seed;
    p.gNoteNo = 30 + seed;
    p.m_detune = -7.5 * s;
    p.m_type = OSC_METALLIC;
    p.m_metallicNo = seed;
    p.m_duty = 0.1 * s;
    p.m_InitPhase = 0.3 * s;
    p.m_metallic.m_bThru = 0;
    p.m_metallic.m_freqencyH = 3000 + s;
    p.m_metallic.m_freqencyL = 200 + s;
    p.m_metallic.m_num = 3 + seed;
    p.m_metallic.m_duty = 0.2 * s;
    p.m_metallic.m_bVandraSet = true;
    p.m_pitchEnv.m_envDepth = 0.5 * s;
    p.m_oscVcaParam.m_envDepth = 2.0 * s;
    p.m_waveShaping.m_level = 0.7 * s;
    p.m_waveShaping.m_bThru = false;
    p.m_filterConnection = FILTER_PARALLEL;
    p.m_biquadLevel1 = 0.4 * s;
    p.m_biquadLevel2 = 0.6 * s;
    p.m_biquad1 = BiquadParam{BIQUAD_PEAKING, 48000.0, 250.0 * s, 2.0, 1.5, false};
    p.m_biquad2 = BiquadParam{BIQUAD_LOW_SHELVING, 22050.0, 90.0 * s, 0.5, 3.0, false};
    p.m_vcfParam.m_fc = 500 * s;
    p.m_vcfParam.m_fs = 48000 + seed;
    p.m_vcfParam.m_resonance = 0.9 * s;
    p.m_vcfParam.m_bThru = false;
    p.m_vcfParam.m_offsetFreq = 33 * s;
    p.m_vcfParam.m_VCFFcEnv.m_envDepth = 0.3 * s;
    p.m_vcfParam.m_velocityDepth = 0.05 * s;
    p.m_vcaParam.m_envParam.m_envDepth = 0.8 * s;
    p.m_partialLevel = 0.09 * s;
    p.m_amdModDCOffset = 0.01 * s;
    // Stays between 1 and 7 for the seeds used here, so it can't land on the default 0: seed 31
    // gives 31 % 7 + 1 = 4.
    p.m_ampModSource = seed % 7 + 1;
    p.m_mute = 1;
    // Goes through Curves() instead of naming the lists, so a list that Curves() left out would be
    // neither filled here nor compared in ExpectSamePartial.
    for (ControlPointList* curve : p.Curves()) AddCurvePoints(*curve, seed);
}

void FillVoice(VoiceParam& v, int seed) {
    v.m_name = L"Kick " + std::to_wstring(seed) + L" \u30d0\u30b9";
    v.m_bON = true;
    v.m_voiceNo = seed;
    // Each partial gets a seed of its own: voice seed 3 gives 31 to 38 for P1 to P8. A copy that
    // mixed up two partials would therefore show in the comparison.
    for (int k = 0; k < kPartialCount; ++k) FillPartial(*v.Partial(k), seed * 10 + k + 1);
    v.m_voiceLevel = 0.3;
    v.m_voicePan = 0.9;
    v.m_noteOffAction = 7;
}

// Asks for equal points held in separate objects: the first check in the loop compares the
// pointers, the second what they point to. Settings of the list itself, such as m_color, are not
// compared.
void ExpectSameCurve(const ControlPointList& a, const ControlPointList& b) {
    // A fatal check, as the loop indexes both lists by the length of the first. It ends this
    // helper alone; the caller goes on with the next curve.
    ASSERT_EQ(a.Points().size(), b.Points().size());
    for (size_t i = 0; i < a.Points().size(); ++i) {
        EXPECT_NE(a.Points()[i], b.Points()[i]) << "point " << i << " is shared";
        ExpectSamePoint(*a.Points()[i], *b.Points()[i]);
    }
}

void ExpectSameBiquad(const BiquadParam& a, const BiquadParam& b) {
    EXPECT_EQ(a.m_type, b.m_type);
    EXPECT_EQ(a.m_fs, b.m_fs);
    EXPECT_EQ(a.m_freq, b.m_freq);
    EXPECT_EQ(a.m_gain, b.m_gain);
    EXPECT_EQ(a.m_q, b.m_q);
    EXPECT_EQ(a.m_bThru, b.m_bThru);
}

// Uses exact equality for floating-point fields too, because a copy does no arithmetic and must
// give back the same value. A field added to PartialParam needs a line here and one in
// FillPartial, or a copy that drops it passes unnoticed.
void ExpectSamePartial(const PartialParam& a, const PartialParam& b) {
    EXPECT_EQ(a.gNoteNo, b.gNoteNo);
    EXPECT_EQ(a.m_detune, b.m_detune);
    EXPECT_EQ(a.m_type, b.m_type);
    EXPECT_EQ(a.m_metallicNo, b.m_metallicNo);
    EXPECT_EQ(a.m_duty, b.m_duty);
    EXPECT_EQ(a.m_InitPhase, b.m_InitPhase);
    EXPECT_EQ(a.m_metallic.m_bThru, b.m_metallic.m_bThru);
    EXPECT_EQ(a.m_metallic.m_freqencyH, b.m_metallic.m_freqencyH);
    EXPECT_EQ(a.m_metallic.m_freqencyL, b.m_metallic.m_freqencyL);
    EXPECT_EQ(a.m_metallic.m_num, b.m_metallic.m_num);
    EXPECT_EQ(a.m_metallic.m_duty, b.m_metallic.m_duty);
    EXPECT_EQ(a.m_metallic.m_bVandraSet, b.m_metallic.m_bVandraSet);
    EXPECT_EQ(a.m_pitchEnv.m_envDepth, b.m_pitchEnv.m_envDepth);
    EXPECT_EQ(a.m_oscVcaParam.m_envDepth, b.m_oscVcaParam.m_envDepth);
    EXPECT_EQ(a.m_waveShaping.m_level, b.m_waveShaping.m_level);
    EXPECT_EQ(a.m_waveShaping.m_bThru, b.m_waveShaping.m_bThru);
    EXPECT_EQ(a.m_filterConnection, b.m_filterConnection);
    EXPECT_EQ(a.m_biquadLevel1, b.m_biquadLevel1);
    EXPECT_EQ(a.m_biquadLevel2, b.m_biquadLevel2);
    ExpectSameBiquad(a.m_biquad1, b.m_biquad1);
    ExpectSameBiquad(a.m_biquad2, b.m_biquad2);
    EXPECT_EQ(a.m_vcfParam.m_fc, b.m_vcfParam.m_fc);
    EXPECT_EQ(a.m_vcfParam.m_fs, b.m_vcfParam.m_fs);
    EXPECT_EQ(a.m_vcfParam.m_resonance, b.m_vcfParam.m_resonance);
    EXPECT_EQ(a.m_vcfParam.m_bThru, b.m_vcfParam.m_bThru);
    EXPECT_EQ(a.m_vcfParam.m_offsetFreq, b.m_vcfParam.m_offsetFreq);
    EXPECT_EQ(a.m_vcfParam.m_VCFFcEnv.m_envDepth, b.m_vcfParam.m_VCFFcEnv.m_envDepth);
    EXPECT_EQ(a.m_vcfParam.m_velocityDepth, b.m_vcfParam.m_velocityDepth);
    EXPECT_EQ(a.m_vcaParam.m_envParam.m_envDepth, b.m_vcaParam.m_envParam.m_envDepth);
    EXPECT_EQ(a.m_partialLevel, b.m_partialLevel);
    EXPECT_EQ(a.m_amdModDCOffset, b.m_amdModDCOffset);
    EXPECT_EQ(a.m_ampModSource, b.m_ampModSource);
    EXPECT_EQ(a.m_mute, b.m_mute);
    const auto curvesA = a.Curves(), curvesB = b.Curves();
    for (size_t i = 0; i < curvesA.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "curve " << i);
        ExpectSameCurve(*curvesA[i], *curvesB[i]);
    }
}

void ExpectSameVoice(const VoiceParam& a, const VoiceParam& b) {
    EXPECT_EQ(a.m_name, b.m_name);
    EXPECT_EQ(a.m_bON, b.m_bON);
    EXPECT_EQ(a.m_voiceNo, b.m_voiceNo);
    for (int k = 0; k < kPartialCount; ++k) {
        // Counts from 1 to match the member names: index 0 is reported as P1, the partial in
        // m_partialParam1.
        SCOPED_TRACE(testing::Message() << "P" << k + 1);
        ExpectSamePartial(*a.Partial(k), *b.Partial(k));
    }
    EXPECT_EQ(a.m_voiceLevel, b.m_voiceLevel);
    EXPECT_EQ(a.m_voicePan, b.m_voicePan);
    EXPECT_EQ(a.m_noteOffAction, b.m_noteOffAction);
}

}  // namespace

TEST(VoiceParam, ANewVoiceHoldsTheDefaults) {
    const VoiceParam v;
    EXPECT_EQ(v.m_name, L"NO NAME");
    EXPECT_FALSE(v.m_bON);
    EXPECT_EQ(v.m_voiceNo, -1);
    EXPECT_EQ(v.m_voiceLevel, 1.0);
    EXPECT_EQ(v.m_voicePan, 0.5);
    EXPECT_EQ(v.m_noteOffAction, 0);
    for (int k = 0; k < kPartialCount; ++k) {
        const PartialParam& p = *v.Partial(k);
        EXPECT_EQ(p.m_type, OSC_SAW);
        EXPECT_EQ(p.m_partialLevel, 0.0);
        EXPECT_EQ(p.gNoteNo, 60);
        EXPECT_TRUE(p.m_pitchEnv.m_controlPoints.Points().empty());
        EXPECT_EQ(p.m_pitchEnv.m_envDepth, 0.0);
    }
}

TEST(VoiceParam, ANewPartialAndItsComponentsHoldTheDefaults) {
    const PartialParam p;
    EXPECT_EQ(p.m_detune, 0.0);
    EXPECT_EQ(p.m_metallicNo, 0);
    EXPECT_EQ(p.m_duty, 0.5);
    EXPECT_EQ(p.m_InitPhase, 0.0);
    EXPECT_EQ(p.m_filterConnection, FILTER_SERIAL);
    EXPECT_EQ(p.m_biquadLevel1, 1.0);
    EXPECT_EQ(p.m_biquadLevel2, 1.0);
    EXPECT_EQ(p.m_amdModDCOffset, 0.0);
    EXPECT_EQ(p.m_ampModSource, 0);
    EXPECT_EQ(p.m_mute, 0);

    EXPECT_EQ(p.m_metallic.m_bThru, 1);
    EXPECT_EQ(p.m_metallic.m_freqencyH, 1202.0);
    EXPECT_EQ(p.m_metallic.m_freqencyL, 400.0);
    EXPECT_EQ(p.m_metallic.m_num, 6);
    EXPECT_EQ(p.m_metallic.m_duty, 0.5);
    EXPECT_FALSE(p.m_metallic.m_bVandraSet);

    EXPECT_EQ(p.m_oscVcaParam.m_envDepth, 1.0);
    EXPECT_EQ(p.m_vcfParam.m_VCFFcEnv.m_envDepth, 1.0);
    EXPECT_EQ(p.m_vcaParam.m_envParam.m_envDepth, 1.0);
    EXPECT_TRUE(p.m_waveShaping.m_controlPoints.Points().empty());
    EXPECT_EQ(p.m_waveShaping.m_level, 1.0);
    EXPECT_TRUE(p.m_waveShaping.m_bThru);

    for (const BiquadParam* b : {&p.m_biquad1, &p.m_biquad2}) {
        EXPECT_EQ(b->m_type, BIQUAD_LPF);
        EXPECT_EQ(b->m_fs, 44100.0);
        EXPECT_EQ(b->m_freq, 1000.0);
        EXPECT_EQ(b->m_gain, 1.0);
        // This is 0.707 rounded to float and widened to double. The exact comparison would fail
        // against the double literal 0.707.
        EXPECT_EQ(b->m_q, 0.7070000171661377);
        EXPECT_TRUE(b->m_bThru);
    }

    EXPECT_EQ(p.m_vcfParam.m_fc, 1000.0);
    EXPECT_EQ(p.m_vcfParam.m_fs, 44100);
    EXPECT_EQ(p.m_vcfParam.m_resonance, 1.5);
    EXPECT_TRUE(p.m_vcfParam.m_bThru);
    EXPECT_EQ(p.m_vcfParam.m_offsetFreq, 100.0);
    EXPECT_EQ(p.m_vcfParam.m_velocityDepth, 0.0);

    // The four envelopes keep at least one point under Undo; the shaping curve is no envelope.
    const auto curves = p.Curves();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(curves[static_cast<size_t>(i)]->m_bEnvelope);
    EXPECT_FALSE(curves[4]->m_bEnvelope);
    // Fixes one place in the order of Curves(), so a failure traced as curve 2 in
    // ExpectSamePartial points to this list.
    EXPECT_EQ(curves[2], &p.m_vcfParam.m_VCFFcEnv.m_controlPoints);
}

// The text checks compare characters, not addresses. The values -1 and 8 give a null pointer
// instead of an empty text, so a caller has to test the result before using it as a string.
TEST(VoiceParam, OscillatorTypesHaveTheirListTexts) {
    EXPECT_STREQ(OscillatorTypeName(OSC_OFF), L"------------");
    EXPECT_STREQ(OscillatorTypeName(OSC_SAW), L"SAW");
    EXPECT_STREQ(OscillatorTypeName(OSC_METALLIC), L"METALLIC");
    EXPECT_STREQ(OscillatorTypeName(OSC_WN2), L"WN2");
    EXPECT_EQ(OscillatorTypeName(-1), nullptr);
    EXPECT_EQ(OscillatorTypeName(8), nullptr);
}

// The index is one less than the number in the member's name, and -1 or 8 gives null, not the
// nearest partial.
TEST(VoiceParam, PartialIndexReachesP1ToP8Only) {
    VoiceParam v;
    EXPECT_EQ(v.Partial(0), &v.m_partialParam1);
    EXPECT_EQ(v.Partial(7), &v.m_partialParam8);
    EXPECT_EQ(v.Partial(-1), nullptr);
    EXPECT_EQ(v.Partial(8), nullptr);
}

TEST(VoiceParam, CopyVoiceCopiesEveryFieldWithoutSharingPoints) {
    VoiceParam source, destination;  // every field of the source differs from the defaults
    FillVoice(source, 3);
    // With the point added next, this destination curve starts with three points while the source
    // has two. A copy that appended, or overwrote without shortening the list, would fail the size
    // check.
    AddCurvePoints(destination.m_partialParam2.m_pitchEnv.m_controlPoints, 9);
    destination.m_partialParam2.m_pitchEnv.m_controlPoints.AddPoint(50, 50);
    // Taken before the copy, so the later comparison shows that a pointer to a partial still leads
    // to the voice's partial after copyVoice.
    PartialParam* const destinationP2 = destination.Partial(1);
    destination.m_partialParam2.m_pitchEnv.m_controlPoints.m_color = 0x123456;

    copyVoice(destination, source);
    ExpectSameVoice(destination, source);
    EXPECT_EQ(destination.Partial(1), destinationP2);  // copied in place
    // The list copy carries points only; the editor's colour of the destination list stays.
    EXPECT_EQ(destination.m_partialParam2.m_pitchEnv.m_controlPoints.m_color, 0x123456u);
}

TEST(VoiceParam, CopyPartialGivesTheDestinationItsOwnPoints) {
    PartialParam source, destination;
    FillPartial(source, 4);
    copyPartial(destination, source);
    ExpectSamePartial(destination, source);

    // Changes the destination after the copy, first through a point and then by emptying a whole
    // list. Either change would reach the source if the two shared points or lists.
    ControlPoint& moved = *destination.m_vcaParam.m_envParam.m_controlPoints.Points()[0];
    moved.m_y = 0.125;
    moved.bpPoint.x = 777;
    destination.m_waveShaping.m_controlPoints.SetPoints({});
    // The expected values are those AddCurvePoints gave the source: m_y 1.0, a bpPoint left at 0
    // and two points in the list.
    EXPECT_EQ(source.m_vcaParam.m_envParam.m_controlPoints.Points()[0]->m_y, 1.0);
    EXPECT_EQ(source.m_vcaParam.m_envParam.m_controlPoints.Points()[0]->bpPoint.x, 0);
    EXPECT_EQ(source.m_waveShaping.m_controlPoints.Points().size(), 2u);
}

TEST(VoiceParam, CopyingOntoItselfChangesNothing) {
    VoiceParam v;
    FillVoice(v, 2);
    // A separate deep copy, as ExpectSameVoice rejects shared points and could not compare v with
    // itself.
    const VoiceParam before = v;
    // Equal values would not reveal a list emptied and rebuilt from clones, so the test also
    // checks that the same point object is still in place.
    const ControlPointPtr firstPoint = v.m_partialParam1.m_pitchEnv.m_controlPoints.Points()[0];
    copyVoice(v, v);
    copyPartial(v.m_partialParam3, v.m_partialParam3);
    ExpectSameVoice(v, before);
    EXPECT_EQ(v.m_partialParam1.m_pitchEnv.m_controlPoints.Points()[0], firstPoint);
}

// m_voiceNo travels with the other fields. A caller that wants the destination to keep its own
// number has to set it again after the copy.
TEST(VoiceParam, CopyVoiceIntoAnotherSlotKeepsTheSourceSlotNumber) {
    Kit kit;
    kit.Voice(0)->m_voiceNo = 0;
    kit.Voice(5)->m_voiceNo = 5;
    copyVoice(*kit.Voice(5), *kit.Voice(0));
    EXPECT_EQ(kit.Voice(5)->m_voiceNo, 0);
}

TEST(VoiceParam, AValueCopyIsDeepAndStartsWithoutHistory) {
    VoiceParam source;
    FillVoice(source, 6);
    const VoiceParam copy = source;
    ExpectSameVoice(copy, source);
    for (const ControlPointList* curve : copy.m_partialParam4.Curves()) EXPECT_EQ(curve->UndoCount(), 0);
    // Written after the copy, so a shared point would show the -1 on the copy's side as well.
    source.m_partialParam4.m_oscVcaParam.m_controlPoints.Points()[1]->m_sample = -1;
    EXPECT_NE(copy.m_partialParam4.m_oscVcaParam.m_controlPoints.Points()[1]->m_sample, -1);
}

TEST(VoiceParam, ClearHistoriesForgetsEveryListsUndoAndRedo) {
    VoiceParam v;
    FillVoice(v, 1);
    // Steps one list back first, so the redo check also meets a list that has been undone.
    v.m_partialParam8.m_waveShaping.m_controlPoints.Undo();
    ClearHistories(v);
    for (int k = 0; k < kPartialCount; ++k) {
        for (const ControlPointList* curve : v.Partial(k)->Curves()) {
            EXPECT_EQ(curve->UndoCount(), 0);
            EXPECT_EQ(curve->RedoCount(), 0);
            // Clearing drops the recorded steps and leaves points in every list, the one stepped
            // back above included.
            EXPECT_FALSE(curve->Points().empty());
        }
    }
}
