// The rules behind the kit file dialogs, apart from any window: what a note edit may hold, how
// the rows of note edits reach the note map, what "Save ALL" shows as a name, and how the
// instrument save path is put together. GUI thread.
#pragma once

#include "model/EngineDimensions.h"

#include <array>
#include <string>

class Kit;

// A note edit's text: one to three decimal digits (the whole text), value 0..127. True with the
// value in `note`; false (note untouched) otherwise. "007" is 7.
bool ParseNoteNumber(const std::wstring& text, int& note);
// The same for any number of one to three digits within low..high (value untouched otherwise).
bool ParseSmallNumber(const std::wstring& text, int low, int high, int& value);

// The message shown for the first rejected note row (slot 0..15), caption kNoteNumberErrorCaption.
std::wstring NoteNumberErrorText(int slot);
extern const wchar_t* const kNoteNumberErrorCaption;

// Takes the rows in slot order into the kit's note map up to the first invalid one. Returns the
// slot of that row (it and every later row keep their old values), or -1 when all were taken.
int ApplyNoteRows(Kit& kit, const std::array<std::wstring, kSlotCount>& rows);

// A second-note edit's text: empty for none (PlayRules::kNoSecondNote), else as a note edit.
// False (note untouched) for anything else.
bool ParseSecondNote(const std::wstring& text, int& note);
// What a second-note edit shows: the number, or nothing for none.
std::wstring SecondNoteText(int note);
// The message for a rejected second note (slot 0..15), caption kNoteNumberErrorCaption.
std::wstring SecondNoteErrorText(int slot);

// The first note-map row (slot -1: none) that cannot be taken, and whether its second note is
// what stops it (its first note is then valid).
struct NoteRowProblem {
    int slot = -1;
    bool secondNote = false;
};
// The note dialog's rows: each slot's note and second note, taken together in slot order up to
// the first row where either is invalid (that row and the ones after it keep their old values).
NoteRowProblem ApplyNoteAndSecondNoteRows(Kit& kit, const std::array<std::wstring, kSlotCount>& notes,
                                          const std::array<std::wstring, kSlotCount>& secondNotes);
// The message for that row.
std::wstring NoteRowErrorText(const NoteRowProblem& problem);

// What "Save ALL" shows in a slot's name edit: the voice's name, except that the untouched
// default "NO NAME" gets its slot counted from 0 ("NO NAME0" … "NO NAME15") so that every slot
// saves under its own file.
std::wstring SaveAllNameText(const std::wstring& name, int slot);

// The instrument save dialog's path: "<folder>\<stem>.prm" when a folder was chosen, else
// "<stem>.prm" (relative to the current folder), the stem made safe as in a kit save.
std::wstring InstrumentSavePathText(const std::wstring& folder, const std::wstring& name, int slot);

// A typed save path made into an instrument file name: ".prm" appended unless the text already
// ends with it (in any case).
std::wstring WithParameterExtension(const std::wstring& path);
