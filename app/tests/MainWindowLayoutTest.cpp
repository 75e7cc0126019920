#include "app/MainWindowLayout.h"

#include <gtest/gtest.h>

#include <set>

TEST(MainWindowLayout, PrivateMessagesMapBackToTheirSlots) {
    for (int k = 0; k < kInstrumentCount; ++k) {
        EXPECT_EQ(SlotOfLevelKnobMessage(LevelKnobMessage(k)), k);
        EXPECT_EQ(SlotOfPanKnobMessage(PanKnobMessage(k)), k);
    }
    EXPECT_EQ(LevelKnobMessage(15), 32919u);
    EXPECT_EQ(PanKnobMessage(15), 32993u);
    // Each value is given to both functions; 32994, for one, is just above slot 15's pan message.
    for (unsigned m : {32768u, 32770u, 32929u, 32928u, 32977u, 32994u}) {
        EXPECT_EQ(SlotOfLevelKnobMessage(m), -1) << m;
        EXPECT_EQ(SlotOfPanKnobMessage(m), -1) << m;
    }
}

TEST(MainWindowLayout, EveryControlIdIsUniqueAndPadsFollowTheColumns) {
    std::set<int> ids;
    for (const InstrumentColumn& c : kInstrumentColumns)
        for (int id : {c.padId, c.nameButtonId, c.levelKnobId, c.panKnobId, c.columnNumberId, c.noteNumberId,
                       c.chokeGroupId})
            EXPECT_TRUE(ids.insert(id).second) << id;
    EXPECT_EQ(SlotOfPad(142), 0);
    EXPECT_EQ(SlotOfPad(162), 13);  // HC
    EXPECT_EQ(SlotOfPad(155), 14);  // CL
    EXPECT_EQ(SlotOfPad(1215), -1);
    EXPECT_EQ(SlotOfNameButton(1265), 15);
    EXPECT_EQ(kInstrumentColumns[4].colour.g, 165);   // HT is orange
    EXPECT_EQ(kInstrumentColumns[12].colour.b, 255);  // MC is white
}

TEST(MainWindowLayout, KnobMessageValuesFromOtherProgramsAreClamped) {
    EXPECT_DOUBLE_EQ(KnobMessageFraction(37), 0.37);
    EXPECT_DOUBLE_EQ(KnobMessageFraction(100), 1.0);
    EXPECT_DOUBLE_EQ(KnobMessageFraction(1000), 1.0);
    // As an unsigned value -5 is huge, yet it has to end at 0.0 and not at 1.0, so the sign must
    // be recovered before clamping.
    EXPECT_DOUBLE_EQ(KnobMessageFraction(static_cast<uintptr_t>(-5)), 0.0);
}

TEST(MainWindowLayout, ColumnAndNoteTexts) {
    EXPECT_EQ(ColumnNumberText(0), L"1");
    EXPECT_EQ(ColumnNumberText(15), L"16");
    EXPECT_EQ(NoteNumberText(35), L"35");
}
