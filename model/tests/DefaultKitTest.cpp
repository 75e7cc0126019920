/*
 * Checks that initDefaultKit gives a new Kit the same starting sound in every slot. The first test
 * walks all slots and partials and compares switches, levels and the number of points in five
 * curves, which it reaches through a table of accessors. The second looks closely at the point
 * positions and fixed flags of a single partial. Each test builds its own Kit, so they can run in
 * any order.
 */
#include "model/DefaultKit.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

namespace {

struct CurveShape {
    // Printed when a check fails, because the loop over the table would otherwise not show which
    // curve was wrong.
    const char* name;
    // A plain function pointer, so the table's lambdas must not capture anything. Returning a
    // reference lets the test read the undo counts of the kit's own list.
    const ControlPointList& (*list)(const PartialParam&);
    size_t points;
};

const CurveShape kCurves[] = {
    {"pitch", [](const PartialParam& p) -> const ControlPointList& { return p.m_pitchEnv.m_controlPoints; }, 1},
    {"osc amp", [](const PartialParam& p) -> const ControlPointList& { return p.m_oscVcaParam.m_controlPoints; }, 1},
    {"cutoff", [](const PartialParam& p) -> const ControlPointList& { return p.m_vcfParam.m_VCFFcEnv.m_controlPoints; }, 2},
    {"amplifier", [](const PartialParam& p) -> const ControlPointList& { return p.m_vcaParam.m_envParam.m_controlPoints; }, 2},
    {"wave shaping", [](const PartialParam& p) -> const ControlPointList& { return p.m_waveShaping.m_controlPoints; }, 2},
};

TEST(DefaultKit, EveryPartialHasTheDefaultCurvesWithoutHistory) {
    Kit kit;
    initDefaultKit(kit);
    ASSERT_EQ(kit.m_voices.size(), 16u);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const VoiceParam& voice = *kit.Voice(slot);
        EXPECT_EQ(voice.m_voiceNo, slot);
        EXPECT_TRUE(voice.m_bON);
        EXPECT_EQ(voice.m_name, L"NO NAME");
        EXPECT_EQ(kit.m_slots[static_cast<size_t>(slot)].note.load(), DefaultNoteMap[static_cast<size_t>(slot)]);
        for (int k = 0; k < kPartialCount; ++k) {
            const PartialParam& partial = *voice.Partial(k);
            // Only the first partial sounds: a saw at level 0.7 with its filter switched in. The
            // message prints k + 1 because partials are named from 1.
            EXPECT_EQ(partial.m_type, k == 0 ? OSC_SAW : OSC_OFF) << "slot " << slot << " P" << k + 1;
            EXPECT_DOUBLE_EQ(partial.m_partialLevel, k == 0 ? 0.7 : 0.0);
            EXPECT_EQ(partial.m_vcfParam.m_bThru, k != 0);
            EXPECT_TRUE(partial.m_waveShaping.m_bThru);
            for (const CurveShape& curve : kCurves) {
                const ControlPointList& list = curve.list(partial);
                EXPECT_EQ(list.Points().size(), curve.points) << curve.name << " slot " << slot << " P" << k + 1;
                // The default points must not count as edits, or undo in a new kit would have
                // steps to take back.
                EXPECT_EQ(list.UndoCount(), 0) << curve.name;
                EXPECT_EQ(list.RedoCount(), 0) << curve.name;
            }
        }
    }
}

TEST(DefaultKit, PointsCarryTimesValuesAndFixedFlags) {
    Kit kit;
    initDefaultKit(kit);
    // Not the first partial, so this also shows that the curves are filled in where the oscillator
    // is off.
    const PartialParam& p = kit.Voice(5)->m_partialParam3;
    const auto& cutoff = p.m_vcfParam.m_VCFFcEnv.m_controlPoints.Points();
    EXPECT_EQ(cutoff[0]->m_sample, 0);
    EXPECT_DOUBLE_EQ(cutoff[0]->m_y, 100.0);
    EXPECT_EQ(cutoff[0]->bFixedX, 1);
    EXPECT_EQ(cutoff[1]->m_sample, 44100);
    EXPECT_DOUBLE_EQ(cutoff[1]->m_y, 1.0);
    // One sum covers both flags: with flags of 0 or 1 it is 0 only when both are clear.
    EXPECT_EQ(cutoff[1]->bFixedX + cutoff[1]->bFixedY, 0);
    const auto& amplifier = p.m_vcaParam.m_envParam.m_controlPoints.Points();
    EXPECT_EQ(amplifier[1]->m_sample, 88200);
    EXPECT_DOUBLE_EQ(amplifier[1]->m_y, 0.00001);
    // The end of the amplifier curve may move in time but not in level, the other way round from
    // the time-fixed start of the cutoff curve.
    EXPECT_EQ(amplifier[1]->bFixedX, 0);
    EXPECT_EQ(amplifier[1]->bFixedY, 1);
    const auto& shaping = p.m_waveShaping.m_controlPoints.Points();
    // Shaping points are placed by m_x instead of m_sample, and run from (-1, -1) to (1, 1), so
    // input and output agree at both ends.
    EXPECT_DOUBLE_EQ(shaping[0]->m_x, -1.0);
    EXPECT_DOUBLE_EQ(shaping[0]->m_y, -1.0);
    EXPECT_DOUBLE_EQ(shaping[1]->m_x, 1.0);
    EXPECT_DOUBLE_EQ(shaping[1]->m_y, 1.0);
    EXPECT_DOUBLE_EQ(p.m_pitchEnv.m_controlPoints.Points()[0]->m_y, 1.0);
    EXPECT_DOUBLE_EQ(p.m_pitchEnv.m_envDepth, 0.0);
}

}  // namespace
