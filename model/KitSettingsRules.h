// The rules behind the "Kit Settings" dialog, apart from any window: what each row's controls
// show of a slot's note and play rules, how a row's texts and choices are read back, the message
// that names the first row and field that cannot be taken, and the texts of the choices. The
// dialog takes all sixteen rows or none. GUI thread.
#pragma once

#include "model/EngineDimensions.h"
#include "model/PlayRules.h"

#include <array>
#include <string>
#include <vector>

class Kit;

// One slot's row as its controls hold it: edits as their texts, combo boxes as the index of
// their choice.
struct KitSettingsRow {
    std::wstring note;        // 0..127
    std::wstring secondNote;  // empty (none) or 0..127
    int chokeGroup = 0;       // index into ChokeGroupChoices(): 0 none, 1..8 the group
    std::wstring chokeMs;     // 1..500
    int trigger = static_cast<int>(TriggerMode::Gate);  // index into TriggerModeChoices()
    std::wstring polyphony;   // 1..16
};

// What a slot takes from a row.
struct KitSettingsValues {
    int note = 0;
    PlayRules rules;
};

// The fields of a row that can hold a value the slot cannot take (the combo boxes always hold
// one of their choices).
enum class KitSettingsField { Note, SecondNote, ChokeTime, Polyphony };

// The first row that cannot be taken; slot -1 when every row can.
struct KitSettingsProblem {
    int slot = -1;
    KitSettingsField field = KitSettingsField::Note;
    bool Found() const { return slot >= 0; }
};

// The combo boxes' choices, in index order: "None", "1" .. "8"; "One shot", "Gate", "Mono".
std::vector<std::wstring> ChokeGroupChoices();
std::vector<std::wstring> TriggerModeChoices();

// The row that shows a slot's values.
KitSettingsRow KitSettingsRowOf(const KitSettingsValues& values);
// Every slot's note and rules as the kit holds them now.
std::array<KitSettingsValues, kSlotCount> KitSettingsOf(const Kit& kit);

// Reads one row; false with the first field (in the dialog's column order) it cannot take.
bool ParseKitSettingsRow(const KitSettingsRow& row, KitSettingsValues& values, KitSettingsField& bad);
// Reads every row in slot order; the first problem, or none with every slot's values filled in.
KitSettingsProblem ParseKitSettingsRows(const std::array<KitSettingsRow, kSlotCount>& rows,
                                        std::array<KitSettingsValues, kSlotCount>& values);

// The message for a row that cannot be taken, naming the slot (number and code) and the field,
// caption kKitSettingsErrorCaption.
std::wstring KitSettingsErrorText(const KitSettingsProblem& problem);
extern const wchar_t* const kKitSettingsErrorCaption;

// Gives every slot its note and rules (a note that starts after this plays by them).
void ApplyKitSettings(Kit& kit, const std::array<KitSettingsValues, kSlotCount>& values);

// "Fill GM Notes": every row whose second-note field is empty gets the first General MIDI note of
// its sound that no row uses yet (as its note or its second note, as the fields show them), as
// GeneralMidiSecondNotes gives it; other rows keep their fields. True when a row changed.
bool FillGeneralMidiSecondNoteRows(std::array<KitSettingsRow, kSlotCount>& rows);

// What the main window shows under a pad: "G1" .. "G8", or nothing for no group.
std::wstring ChokeGroupLabel(int chokeGroup);
