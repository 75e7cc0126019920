/*
 * Carries the kit's notes and play rules to the editable rows of a dialog and back. KitSettingsOf
 * reads the slots, and KitSettingsRowOf turns one slot's values into texts and choice indexes. On
 * the way back ParseKitSettingsRows checks the rows, and ApplyKitSettings stores the values it
 * filled in. A refused row is reported as a KitSettingsProblem, which KitSettingsErrorText puts
 * into words. The parsers fill their result only on success, so a caller has to see that no
 * problem was found before it applies the values.
 */
#include "model/KitSettingsRules.h"

#include "model/GeneralMidiDrums.h"
#include "model/Kit.h"
#include "model/KitDialogRules.h"

const wchar_t* const kKitSettingsErrorCaption = L"Kit Settings Error";

namespace {

const wchar_t* FieldName(KitSettingsField field) {
    switch (field) {
    case KitSettingsField::Note: return L"Note";
    case KitSettingsField::SecondNote: return L"2nd Note";
    case KitSettingsField::ChokeTime: return L"Choke ms";
    case KitSettingsField::Polyphony: return L"Polyphony";
    }
    // Reached only by a value that is none of the enumerators. Without a default label a compiler
    // can warn when a new field has no case.
    return L"";
}

// The limits are spelled out here, while ParseKitSettingsRow takes them from the PlayRules
// constants. A change to those has to be made in these texts too.
const wchar_t* FieldRange(KitSettingsField field) {
    switch (field) {
    case KitSettingsField::Note: return L"0 <= Note No. <= 127";
    case KitSettingsField::SecondNote: return L"empty (none) or 0 <= Note No. <= 127";
    case KitSettingsField::ChokeTime: return L"1 <= Choke ms <= 500";
    case KitSettingsField::Polyphony: return L"1 <= Polyphony <= 16";
    }
    return L"";
}

}  // namespace

// "None" at index 0 makes each index equal its group number, so a row's chokeGroup needs no
// conversion: index 3 is group 3.
std::vector<std::wstring> ChokeGroupChoices() {
    std::vector<std::wstring> choices{L"None"};
    for (int group = 1; group <= PlayRules::kChokeGroups; ++group) choices.push_back(std::to_wstring(group));
    return choices;
}

// The order follows TriggerMode's values 0, 1 and 2, because the index is cast straight to the
// enum and back.
std::vector<std::wstring> TriggerModeChoices() { return {L"One shot", L"Gate", L"Mono"}; }

KitSettingsRow KitSettingsRowOf(const KitSettingsValues& values) {
    // Limiting first keeps the indexes within the choice lists and the numbers within their
    // fields' ranges: a choke time of 900 is shown as "500".
    const PlayRules rules = LimitPlayRules(values.rules);
    KitSettingsRow row;
    row.note = std::to_wstring(values.note);
    row.secondNote = SecondNoteText(rules.secondNote);
    row.chokeGroup = rules.chokeGroup;
    row.chokeMs = std::to_wstring(rules.chokeMs);
    row.trigger = static_cast<int>(rules.trigger);
    row.polyphony = std::to_wstring(rules.polyphony);
    return row;
}

std::array<KitSettingsValues, kSlotCount> KitSettingsOf(const Kit& kit) {
    std::array<KitSettingsValues, kSlotCount> values;
    for (size_t slot = 0; slot < values.size(); ++slot) {
        values[slot].note = kit.m_slots[slot].note.load(std::memory_order_relaxed);
        values[slot].rules = kit.m_slots[slot].Rules();
    }
    return values;
}

// Works on a local copy and assigns it at the end, so a refused row leaves values untouched. bad
// is set only when the result is false.
bool ParseKitSettingsRow(const KitSettingsRow& row, KitSettingsValues& values, KitSettingsField& bad) {
    KitSettingsValues taken;
    if (!ParseNoteNumber(row.note, taken.note)) {
        bad = KitSettingsField::Note;
        return false;
    }
    if (!ParseSecondNote(row.secondNote, taken.rules.secondNote)) {
        bad = KitSettingsField::SecondNote;
        return false;
    }
    if (!ParseSmallNumber(row.chokeMs, PlayRules::kMinChokeMs, PlayRules::kMaxChokeMs, taken.rules.chokeMs)) {
        bad = KitSettingsField::ChokeTime;
        return false;
    }
    if (!ParseSmallNumber(row.polyphony, PlayRules::kMinPolyphony, PlayRules::kMaxPolyphony, taken.rules.polyphony)) {
        bad = KitSettingsField::Polyphony;
        return false;
    }
    // A combo box without a choice (CB_ERR) or one outside the list is the default.
    taken.rules.chokeGroup = row.chokeGroup;
    // TriggerMode has int as its fixed underlying type, so the cast is defined for any index.
    // LimitPlayRules then turns -1 into Gate, and a choke group of -1 into none.
    taken.rules.trigger = static_cast<TriggerMode>(row.trigger);
    taken.rules = LimitPlayRules(taken.rules);
    values = taken;
    return true;
}

KitSettingsProblem ParseKitSettingsRows(const std::array<KitSettingsRow, kSlotCount>& rows,
                                        std::array<KitSettingsValues, kSlotCount>& values) {
    std::array<KitSettingsValues, kSlotCount> taken;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        KitSettingsProblem problem;
        // The field is written straight into problem, but its slot stays -1 unless the row fails,
        // so Found() holds only for a real problem.
        if (!ParseKitSettingsRow(rows[static_cast<size_t>(slot)], taken[static_cast<size_t>(slot)], problem.field)) {
            problem.slot = slot;
            return problem;
        }
    }
    values = taken;
    return {};
}

std::wstring KitSettingsErrorText(const KitSettingsProblem& problem) {
    // A problem without a slot (-1) is worded as the first slot, which keeps the index into
    // InstrumentCode in range.
    const int slot = problem.slot >= 0 && problem.slot < kSlotCount ? problem.slot : 0;
    return L"Inst. " + std::to_wstring(slot + 1) + L" (" + InstrumentCode[static_cast<size_t>(slot)] + L") " +
           FieldName(problem.field) + L"\r\n Error: " + FieldRange(problem.field);
}

void ApplyKitSettings(Kit& kit, const std::array<KitSettingsValues, kSlotCount>& values) {
    for (size_t slot = 0; slot < values.size(); ++slot) {
        kit.m_slots[slot].note.store(values[slot].note, std::memory_order_relaxed);
        kit.m_slots[slot].SetRules(values[slot].rules);
    }
}

bool FillGeneralMidiSecondNoteRows(std::array<KitSettingsRow, kSlotCount>& rows) {
    // A field that holds no number yet keeps what it holds: a note the user is still typing is
    // used by nobody, a second-note field with text in it is not empty.
    constexpr int kNotANote = 1000;
    std::array<int, kSlotCount> notes{}, secondNotes{};
    for (size_t slot = 0; slot < rows.size(); ++slot) {
        // A note that cannot be read counts as -1, so it reserves no note number.
        if (!ParseNoteNumber(rows[slot].note, notes[slot])) notes[slot] = PlayRules::kNoSecondNote;
        secondNotes[slot] = PlayRules::kNoSecondNote;
        // Text that does not parse becomes 1000. That is neither "none", so the row is not taken
        // for empty, nor a MIDI note, so it blocks no other row.
        if (!rows[slot].secondNote.empty() && !ParseNoteNumber(rows[slot].secondNote, secondNotes[slot]))
            secondNotes[slot] = kNotANote;
    }
    const std::array<int, kSlotCount> filled = GeneralMidiSecondNotes(notes, secondNotes);
    bool changed = false;
    for (size_t slot = 0; slot < rows.size(); ++slot) {
        // Rows whose number did not change are skipped, so their text stays exactly as typed,
        // unfinished entries included.
        if (filled[slot] == secondNotes[slot]) continue;
        rows[slot].secondNote = SecondNoteText(filled[slot]);
        changed = true;
    }
    return changed;
}

std::wstring ChokeGroupLabel(int chokeGroup) {
    if (chokeGroup < 1 || chokeGroup > PlayRules::kChokeGroups) return L"";
    return L"G" + std::to_wstring(chokeGroup);
}
