#include "model/GeneralMidiDrums.h"
#include "model/Kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr int N = PlayRules::kNoSecondNote;
using Notes = std::array<int, kSlotCount>;

Notes NoSecondNotes() {
    Notes none;
    none.fill(N);
    return none;
}

TEST(GeneralMidiDrums, EachSlotGetsTheFirstOfItsNotesThatNoSlotUsesYet) {
    Notes defaults;
    std::copy(DefaultNoteMap.begin(), DefaultNoteMap.end(), defaults.begin());
    Notes bassDrumMoved = defaults;
    bassDrumMoved[0] = 60;  // BD on 60 and 36 taken by LC: BD falls back to its other key, 35
    Notes lcOnBassDrum = NoSecondNotes();
    lcOnBassDrum[11] = 36;
    Notes hatOnPedalNote = defaults;
    hatOnPedalNote[9] = 44;  // OH played from 44: CH gets nothing (42 is its own note), OH gets 46
    Notes someSet = NoSecondNotes();
    someSet[1] = 38;  // SD's second note already set (to a note it plays anyway): kept
    someSet[11] = 36;  // LC answers 36: BD cannot have it, and 35 is BD's own note
    const struct {
        const char* name;
        Notes notes;
        Notes secondNotes;
        Notes filled;
    } cases[] = {
        //                                BD  SD  LT MT HT RS CP CB  CY OH  CH  LC  MC  HC  CL  MA
        {"the default note map", defaults, NoSecondNotes(), {36, 40, N, N, N, N, N, N, 57, N, 44, 64, 63, 62, 75, 70}},
        {"bass drum moved", bassDrumMoved, lcOnBassDrum, {35, 40, N, N, N, N, N, N, 57, N, 44, 36, 63, 62, 75, 70}},
        {"open hat on the pedal note", hatOnPedalNote, NoSecondNotes(),
         {36, 40, N, N, N, N, N, N, 57, 46, N, 64, 63, 62, 75, 70}},
        {"second notes already set", defaults, someSet, {N, 38, N, N, N, N, N, N, 57, N, 44, 36, 63, 62, 75, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GeneralMidiSecondNotes(c.notes, c.secondNotes), c.filled);
    }
}

TEST(GeneralMidiDrums, TheTomsTakeTheTomAboveWhenTheCongasLeaveItFree) {
    // Every slot on a note far from the drum keys: each takes its first key, and the first
    // slot that wants a key keeps it.
    Notes far;
    for (int slot = 0; slot < kSlotCount; ++slot) far[static_cast<size_t>(slot)] = 100 + slot;
    EXPECT_EQ(GeneralMidiSecondNotes(far, NoSecondNotes()),
              (Notes{36, 40, 41, 45, 48, 37, 39, 56, 57, 46, 44, 64, 63, 62, 75, 70}));
    // The toms on their default notes, the congas moved off the tom keys.
    Notes toms = far;
    toms[2] = 41;
    toms[3] = 45;
    toms[4] = 48;
    const Notes filled = GeneralMidiSecondNotes(toms, NoSecondNotes());
    EXPECT_EQ(filled[2], 43);
    EXPECT_EQ(filled[3], 47);
    EXPECT_EQ(filled[4], 50);
    EXPECT_TRUE(GeneralMidiNotesOf(-1).empty());
    EXPECT_TRUE(GeneralMidiNotesOf(kSlotCount).empty());
}

TEST(GeneralMidiDrums, TheFillSetsTheKitsSecondNotesAndNamesTheSlotsItChanged) {
    Kit kit;
    PlayRules snare = kit.m_slots[1].Rules();
    snare.secondNote = 90;
    snare.chokeGroup = 3;
    kit.m_slots[1].SetRules(snare);
    PlayRules hat = kit.m_slots[10].Rules();
    hat.trigger = TriggerMode::Mono;
    kit.m_slots[10].SetRules(hat);
    EXPECT_EQ(FillGeneralMidiSecondNotes(kit), (std::vector<int>{0, 8, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(kit.m_slots[0].Rules().secondNote, 36);
    EXPECT_EQ(kit.m_slots[1].Rules(), snare);  // had one: kept, with the rest of its rules
    EXPECT_EQ(kit.m_slots[10].Rules().secondNote, 44);
    EXPECT_EQ(kit.m_slots[10].Rules().trigger, TriggerMode::Mono);  // only the second note changes
    EXPECT_EQ(kit.m_slots[2].Rules(), PlayRules{});
    EXPECT_EQ(kit.SlotForNote(36), 0);
    EXPECT_EQ(kit.SlotForNote(44), 10);
    // A second fill finds nothing left to do.
    EXPECT_TRUE(FillGeneralMidiSecondNotes(kit).empty());
}

}  // namespace
