/*
 * Checks the path from a kit's slots to the text fields and combo choices of a settings dialog and
 * back. A kit gives one set of values per slot, each set becomes a row, and parsing turns the rows
 * into values that can be applied to a kit. Two policies for bad input are kept apart: the
 * settings rows are taken all or not at all, while the older pair of note columns is applied slot
 * by slot up to the first bad row. Filling in General MIDI second notes works on the rows alone,
 * before any parsing.
 */
#include "model/Kit.h"
#include "model/KitDialogRules.h"
#include "model/KitSettingsRules.h"
#include "model/Diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::array<KitSettingsRow, kSlotCount> RowsOf(const Kit& kit) {
    std::array<KitSettingsRow, kSlotCount> rows;
    const auto values = KitSettingsOf(kit);
    for (size_t slot = 0; slot < rows.size(); ++slot) rows[slot] = KitSettingsRowOf(values[slot]);
    return rows;
}

}  // namespace

TEST(KitSettingsRules, ARowShowsTheSlotsNoteAndRulesAndReadsBackTheSame) {
    Kit kit;
    PlayRules rules;
    rules.secondNote = 44;
    rules.chokeGroup = 3;
    rules.chokeMs = 250;
    rules.trigger = TriggerMode::Mono;
    rules.polyphony = 2;
    // This sets the play rules only; the slot's note stays at its default, 42, as the first check
    // on the row expects.
    kit.m_slots[10].SetRules(rules);
    const auto rows = RowsOf(kit);
    EXPECT_EQ(rows[10].note, L"42");
    EXPECT_EQ(rows[10].secondNote, L"44");
    EXPECT_EQ(rows[10].chokeGroup, 3);
    EXPECT_EQ(rows[10].chokeMs, L"250");
    // The trigger is held as an index into the list of choices, One shot, Gate, Mono, so Mono is 2
    // and the default, Gate, is 1.
    EXPECT_EQ(rows[10].trigger, 2);
    EXPECT_EQ(rows[10].polyphony, L"2");
    // The defaults: no second note, no group, 10 ms, Gate, 16 notes.
    EXPECT_EQ(rows[0].note, L"35");
    EXPECT_EQ(rows[0].secondNote, L"");
    EXPECT_EQ(rows[0].chokeGroup, 0);
    EXPECT_EQ(rows[0].chokeMs, L"10");
    EXPECT_EQ(rows[0].trigger, 1);
    EXPECT_EQ(rows[0].polyphony, L"16");

    std::array<KitSettingsValues, kSlotCount> values;
    // Nothing reaches a kit by parsing: the values are filled only when no problem is found, and
    // ApplyKitSettings then writes them to the slots.
    ASSERT_FALSE(ParseKitSettingsRows(rows, values).Found());
    Kit other;
    ApplyKitSettings(other, values);
    for (size_t slot = 0; slot < values.size(); ++slot) {
        EXPECT_EQ(other.m_slots[slot].Rules(), kit.m_slots[slot].Rules()) << "slot " << slot;
        EXPECT_EQ(other.m_slots[slot].note.load(), kit.m_slots[slot].note.load()) << "slot " << slot;
    }
}

TEST(KitSettingsRules, EachFieldTakesItsRangeAndNamesItselfWhenItCannot) {
    const struct {
        KitSettingsField field;
        const wchar_t* text;
        // -1 is a real result here, the value for no second note, so a rejection needs a different
        // number. An empty text is valid for the second note alone, and a single blank is not the
        // same as empty.
        int value;  // what the slot takes; -2: rejected
    } cases[] = {
        {KitSettingsField::Note, L"0", 0},           {KitSettingsField::Note, L"127", 127},
        {KitSettingsField::Note, L"128", -2},        {KitSettingsField::Note, L"", -2},
        {KitSettingsField::SecondNote, L"", -1},     {KitSettingsField::SecondNote, L"057", 57},
        {KitSettingsField::SecondNote, L"128", -2},  {KitSettingsField::SecondNote, L" ", -2},
        {KitSettingsField::SecondNote, L"-1", -2},   {KitSettingsField::ChokeTime, L"1", 1},
        {KitSettingsField::ChokeTime, L"500", 500},  {KitSettingsField::ChokeTime, L"0", -2},
        {KitSettingsField::ChokeTime, L"501", -2},   {KitSettingsField::ChokeTime, L"", -2},
        {KitSettingsField::ChokeTime, L"1000", -2},  {KitSettingsField::Polyphony, L"1", 1},
        {KitSettingsField::Polyphony, L"16", 16},    {KitSettingsField::Polyphony, L"0", -2},
        {KitSettingsField::Polyphony, L"17", -2},    {KitSettingsField::Polyphony, L"x", -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(NarrowForTrace(c.text));
        KitSettingsRow row = KitSettingsRowOf(KitSettingsValues{36, PlayRules{}});
        // The field's enum value is the index into this array and into `got` below, so both must
        // list note, second note, choke time and polyphony in the order of KitSettingsField. A new
        // field has to be added to both in the same place.
        std::wstring* texts[] = {&row.note, &row.secondNote, &row.chokeMs, &row.polyphony};
        *texts[static_cast<int>(c.field)] = c.text;
        // 99 and 7 differ from the row's 36 and 16, so any field stored before the row is rejected
        // would show.
        KitSettingsValues values{99, PlayRules{}};
        values.rules.polyphony = 7;
        KitSettingsField bad = KitSettingsField::Note;
        const bool taken = ParseKitSettingsRow(row, values, bad);
        EXPECT_EQ(taken, c.value != -2);
        if (!taken) {
            EXPECT_EQ(bad, c.field);
            EXPECT_EQ(values.note, 99);  // nothing of a rejected row is taken
            EXPECT_EQ(values.rules.polyphony, 7);
            continue;
        }
        const int got[] = {values.note, values.rules.secondNote, values.rules.chokeMs, values.rules.polyphony};
        EXPECT_EQ(got[static_cast<int>(c.field)], c.value);
    }
    // The problem counts slots from 0 and the message from 1: slot 9 is shown as "Inst. 10",
    // followed by its code, OH.
    EXPECT_EQ(KitSettingsErrorText({9, KitSettingsField::ChokeTime}), L"Inst. 10 (OH) Choke ms\r\n Error: 1 <= Choke ms <= 500");
    EXPECT_EQ(KitSettingsErrorText({0, KitSettingsField::Note}), L"Inst. 1 (BD) Note\r\n Error: 0 <= Note No. <= 127");
    EXPECT_EQ(KitSettingsErrorText({10, KitSettingsField::SecondNote}),
              L"Inst. 11 (CH) 2nd Note\r\n Error: empty (none) or 0 <= Note No. <= 127");
    EXPECT_EQ(KitSettingsErrorText({15, KitSettingsField::Polyphony}), L"Inst. 16 (MA) Polyphony\r\n Error: 1 <= Polyphony <= 16");
    EXPECT_EQ(std::wstring(kKitSettingsErrorCaption), L"Kit Settings Error");
}

TEST(KitSettingsRules, TheChoicesAndAComboWithoutOneTakeTheDefaults) {
    EXPECT_EQ(ChokeGroupChoices(), (std::vector<std::wstring>{L"None", L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"}));
    EXPECT_EQ(TriggerModeChoices(), (std::vector<std::wstring>{L"One shot", L"Gate", L"Mono"}));
    // The lists have nine and three entries, so 8 and 2 are the last valid indexes. -1, for a
    // combo box with nothing selected, and 9 and 3, one past the end, are not errors: the group
    // falls back to 0 and the trigger to Gate.
    const struct {
        int group, trigger;
        int groupTaken;
        TriggerMode triggerTaken;
    } cases[] = {
        {0, 0, 0, TriggerMode::OneShot}, {8, 2, 8, TriggerMode::Mono}, {1, 1, 1, TriggerMode::Gate},
        {-1, -1, 0, TriggerMode::Gate},  {9, 3, 0, TriggerMode::Gate},
    };
    for (const auto& c : cases) {
        KitSettingsRow row = KitSettingsRowOf(KitSettingsValues{36, PlayRules{}});
        row.chokeGroup = c.group;
        row.trigger = c.trigger;
        KitSettingsValues values;
        KitSettingsField bad;
        ASSERT_TRUE(ParseKitSettingsRow(row, values, bad));
        EXPECT_EQ(values.rules.chokeGroup, c.groupTaken) << c.group;
        EXPECT_EQ(values.rules.trigger, c.triggerTaken) << c.trigger;
    }
    // Groups 1 to 8 have a label; 0, which means no group, and numbers outside the range give an
    // empty text.
    EXPECT_EQ(ChokeGroupLabel(0), L"");
    EXPECT_EQ(ChokeGroupLabel(1), L"G1");
    EXPECT_EQ(ChokeGroupLabel(8), L"G8");
    EXPECT_EQ(ChokeGroupLabel(9), L"");
    EXPECT_EQ(ChokeGroupLabel(-1), L"");
}

TEST(KitSettingsRules, ABadRowAnywhereLeavesEverySlotAsItWas) {
    // First, middle and last slot. With the bad row in slot 15, fifteen good rows have been read
    // before it, and their group 2 must still not reach `values`.
    for (int badSlot : {0, 7, 15}) {
        Kit kit;
        auto rows = RowsOf(kit);
        for (auto& row : rows) row.chokeGroup = 2;
        rows[static_cast<size_t>(badSlot)].polyphony = L"99";
        std::array<KitSettingsValues, kSlotCount> values = KitSettingsOf(kit);
        // The rows hold slot 3's default note, so 77 survives only if the parser writes nothing
        // back.
        values[3].note = 77;
        const KitSettingsProblem problem = ParseKitSettingsRows(rows, values);
        EXPECT_EQ(problem.slot, badSlot);
        EXPECT_EQ(problem.field, KitSettingsField::Polyphony);
        EXPECT_EQ(values[3].note, 77) << "the values are left alone";
        EXPECT_EQ(values[0].rules.chokeGroup, 0);
    }
}

TEST(KitDialogRules, SecondNoteRowsAreTakenWithTheirNotesUpToTheFirstInvalidRow) {
    const struct {
        int badSlot;  // -1: every row valid
        bool second;  // the second note is the bad one
        const wchar_t* bad;
    } cases[] = {{-1, false, L""}, {0, true, L"128"}, {5, true, L"x"}, {9, false, L"200"}, {15, true, L"-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badSlot);
        Kit kit;
        std::array<std::wstring, kSlotCount> notes, seconds;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            notes[static_cast<size_t>(slot)] = std::to_wstring(60 + slot);
            // Odd slots get a second note, 101 for slot 1 up to 115 for slot 15; even slots stay
            // empty, so both kinds of row occur before and after a bad one.
            seconds[static_cast<size_t>(slot)] = slot % 2 ? std::to_wstring(100 + slot) : L"";
        }
        // The parentheses choose which of the two arrays receives the bad text, so the other field
        // of that row stays valid.
        if (c.badSlot >= 0) (c.second ? seconds : notes)[static_cast<size_t>(c.badSlot)] = c.bad;
        const NoteRowProblem problem = ApplyNoteAndSecondNoteRows(kit, notes, seconds);
        EXPECT_EQ(problem.slot, c.badSlot);
        EXPECT_EQ(problem.secondNote, c.second);
        // The bad row itself is left out as a whole. With "x" as slot 5's second note, slots 0 to
        // 4 are taken, and slot 5 keeps its default note although its new note, 65, is valid.
        const int taken = c.badSlot < 0 ? kSlotCount : c.badSlot;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const SlotSettings& settings = kit.m_slots[static_cast<size_t>(slot)];
            const bool took = slot < taken;
            EXPECT_EQ(settings.note.load(), took ? 60 + slot : DefaultNoteMap[static_cast<size_t>(slot)]) << slot;
            // The condition groups as `(took && slot % 2) ? ... : ...`: a second note is expected
            // only in an odd slot that was taken.
            EXPECT_EQ(settings.secondNote.load(), took && slot % 2 ? 100 + slot : PlayRules::kNoSecondNote) << slot;
        }
    }
    // An emptied second note takes the slot's second note away; the other rules stay.
    Kit kit;
    PlayRules rules;
    rules.secondNote = 44;
    rules.chokeGroup = 1;
    kit.m_slots[2].SetRules(rules);
    std::array<std::wstring, kSlotCount> notes, seconds;
    // The same note in all sixteen slots is accepted; notes need not be unique.
    for (int slot = 0; slot < kSlotCount; ++slot) notes[static_cast<size_t>(slot)] = L"1";
    EXPECT_EQ(ApplyNoteAndSecondNoteRows(kit, notes, seconds).slot, -1);
    EXPECT_EQ(kit.m_slots[2].secondNote.load(), PlayRules::kNoSecondNote);
    EXPECT_EQ(kit.m_slots[2].chokeGroup.load(), 1);

    EXPECT_EQ(NoteRowErrorText({2, false}), L"Inst. 3\r\n Error: 0 <= Note No. <= 127");
    EXPECT_EQ(NoteRowErrorText({2, true}), L"Inst. 3\r\n Error: 2nd Note: empty (none) or 0 <= Note No. <= 127");
    EXPECT_EQ(SecondNoteText(PlayRules::kNoSecondNote), L"");
    EXPECT_EQ(SecondNoteText(0), L"0");
    EXPECT_EQ(SecondNoteText(127), L"127");
}

TEST(KitSettingsRules, FillGmNotesFillsTheEmptySecondNoteFieldsWithFreeGeneralMidiNotes) {
    const Kit kit;
    const struct {
        int slot;                  // -1: no field changed before the fill
        const wchar_t* secondNote;
        // The second note expected in each slot after the fill. 44 goes to slot 10 only while no
        // other row uses it, and a field that already has text is never overwritten, even where
        // that text is no number.
        std::array<const wchar_t*, kSlotCount> after;
    } cases[] = {
        {-1, L"", {L"36", L"40", L"", L"", L"", L"", L"", L"", L"57", L"", L"44", L"64", L"63", L"62", L"75", L"70"}},
        // A second note typed in one row is used: the closed hat finds no free note of its own.
        {0, L"44", {L"44", L"40", L"", L"", L"", L"", L"", L"", L"57", L"", L"", L"64", L"63", L"62", L"75", L"70"}},
        // A field with text that is no number keeps it.
        {10, L"x", {L"36", L"40", L"", L"", L"", L"", L"", L"", L"57", L"", L"x", L"64", L"63", L"62", L"75", L"70"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        auto rows = RowsOf(kit);
        if (c.slot >= 0) rows[static_cast<size_t>(c.slot)].secondNote = c.secondNote;
        const auto before = rows;
        // The result tells whether any field was filled, so a repeat on the same rows, with no
        // free note left to give, returns false.
        EXPECT_TRUE(FillGeneralMidiSecondNoteRows(rows));
        for (size_t slot = 0; slot < rows.size(); ++slot) {
            EXPECT_EQ(rows[slot].secondNote, c.after[slot]) << "slot " << slot;
            EXPECT_EQ(rows[slot].note, before[slot].note);
            EXPECT_EQ(rows[slot].chokeMs, before[slot].chokeMs);
        }
        EXPECT_FALSE(FillGeneralMidiSecondNoteRows(rows)) << "a second fill finds nothing more";
    }
}
