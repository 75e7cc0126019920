// What the voice edit dialog and the metallic edit dialog decide, apart from any window: the
// audition form (velocity, duration) and the per-instrument audition records, the note number
// field, the oscillator type rules, what a partial shows when it is selected, the partials' mute
// flags from the solo/mute records, and the metallic form. The Win32 dialogs only move text and
// clicks between their controls and these functions.
//
// Threads: GUI thread only.
#pragma once

#include "model/EngineDimensions.h"
#include "model/VoiceParam.h"
#include "ui/SoloMuteModel.h"

#include <array>
#include <string>

// ---- Audition ----

struct AuditionRecord {
    int repeat = 0;
    int duration = 1000;  // milliseconds
    int velocity = 127;   // 1..127
    int held = 0;         // the PLAY (duration) button is down
};

constexpr int kShortestAuditionMs = 500;
constexpr int kLoudestVelocity = 127;

// The velocity edit's text as a note velocity: the leading integer; empty text, no number, 0,
// negative numbers and numbers above 127 all play at 127.
int AuditionVelocity(const std::wstring& text);
// The duration edit's text in milliseconds, at least 500.
int AuditionDuration(const std::wstring& text);

// The sixteen audition records, kept while the program runs. A voice uses the record of the slot
// it was made for (m_voiceNo); a voice made for no slot, or for a number outside 0..15 (files
// are outside input), uses the record of the slot it is edited in.
class AuditionSettings {
public:
    static int RecordIndex(int voiceNo, int editedSlot);
    // The record for a voice edited in a slot; editedSlot outside 0..15 falls back to record 0.
    AuditionRecord& For(int voiceNo, int editedSlot);
    AuditionRecord& At(int index) { return m_records[static_cast<size_t>(index)]; }

private:
    std::array<AuditionRecord, kSlotCount> m_records{};
};

// ---- Note number ----

constexpr int kLowestNote = 0;
constexpr int kHighestNote = 127;

// One up-down click. The control's default range runs from high to low, so the up arrow reports
// a negative position change: that raises the note, anything else lowers it; 0..127.
int StepNoteNumber(int note, int positionChange);
// Typed or pasted text: its leading decimal digits (a point and what follows are ignored; text
// without leading digits is 0), limited to 0..127.
int ParseNoteNumber(const std::wstring& text);
// The characters the note edit accepts as typed: digits, ".", Backspace, Tab, Enter, and Ctrl+C,
// Ctrl+V, Ctrl+X.
bool NoteNumberCharAccepted(wchar_t character);

// ---- Oscillator type and partial selection ----

// A new type chosen in the list for a partial: "------------" silences its level, METALLIC puts
// the metallic bank in the chain, any other type takes it out; then the type is stored. Returns
// whether "M" is enabled. A value outside 0..7 changes nothing and returns false.
bool ApplyOscillatorType(PartialParam& partial, int type);

// What the per-partial controls show for the selected partial.
struct PartialSelectionView {
    int type = 0;
    bool metallicEnabled = false;  // "M"
    bool serial = false;           // lower connection radio
    bool biquadThruEnabled = false;
    bool biquad1Thru = false, biquad2Thru = false;
    bool vcfThru = false;
    bool waveShapingThru = false;
};
// Selecting a partial also sets its metallic THRU from its type (in the chain only for METALLIC).
PartialSelectionView SelectPartial(PartialParam& partial);

// ---- Solo and mute ----

// The eight partials' run-time mute flags from the solo/mute records.
void ApplyMuteFlags(const SoloMuteModel& model, VoiceParam& voice);
// The records from the flags the voice already carries (the dialog opens on it).
void LoadMuteRecords(SoloMuteModel& model, const VoiceParam& voice);

// ---- Metallic form ----

constexpr int kFewestMetallicOscillators = 1;
constexpr int kMostMetallicOscillators = 32;

struct MetallicForm {
    std::wstring frequencyH, frequencyL, duty, count;
};
MetallicForm FormatMetallic(const MetallicParam& metallic);
// OK: the count must be a whole number 1..32; otherwise "Metallic N Error : 1 <= N <= 32" is shown
// (owner: the dialog) and nothing is taken (false). Frequencies and duty are decimal numbers,
// text that is no number giving 0. Taking the form clears m_bVandraSet.
bool TakeMetallicForm(const MetallicForm& form, MetallicParam& metallic, void* owner = nullptr);
