/*
 * Turns the text typed in the kit dialogs into note settings and file names, and words the
 * messages for rejected rows. Note text passes through ParseSmallNumber, and the row functions
 * store into the kit's slot atomics as they go, stopping at the first bad row without undoing
 * earlier ones. The path functions only build strings and touch no files.
 */
#include "model/KitDialogRules.h"

#include "model/Kit.h"
#include "model/KitFiles.h"

#include <cwctype>

const wchar_t* const kNoteNumberErrorCaption = L"Note Number Error";

bool ParseSmallNumber(const std::wstring& text, int low, int high, int& value) {
    // Three digits at most keep the sum at 999 or below, so it cannot overflow.
    if (text.empty() || text.size() > 3) return false;
    int number = 0;
    for (wchar_t c : text) {
        // Signs, spaces and a decimal point are rejected here too, so "-1" and " 5" fail.
        if (c < L'0' || c > L'9') return false;
        number = number * 10 + (c - L'0');
    }
    if (number < low || number > high) return false;
    value = number;
    return true;
}

bool ParseNoteNumber(const std::wstring& text, int& note) { return ParseSmallNumber(text, 0, 127, note); }

// Messages count slots from 1: slot 0 reads "Inst. 1".
std::wstring NoteNumberErrorText(int slot) {
    return L"Inst. " + std::to_wstring(slot + 1) + L"\r\n Error: 0 <= Note No. <= 127";
}

int ApplyNoteRows(Kit& kit, const std::array<std::wstring, kSlotCount>& rows) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        int note = 0;
        if (!ParseNoteNumber(rows[static_cast<size_t>(slot)], note)) return slot;
        kit.m_slots[static_cast<size_t>(slot)].note.store(note, std::memory_order_relaxed);
    }
    return -1;
}

bool ParseSecondNote(const std::wstring& text, int& note) {
    // Handled first because ParseNoteNumber rejects empty text.
    if (text.empty()) {
        note = PlayRules::kNoSecondNote;
        return true;
    }
    return ParseNoteNumber(text, note);
}

std::wstring SecondNoteText(int note) { return note >= 0 && note <= 127 ? std::to_wstring(note) : std::wstring(); }

std::wstring SecondNoteErrorText(int slot) {
    return L"Inst. " + std::to_wstring(slot + 1) + L"\r\n Error: 2nd Note: empty (none) or 0 <= Note No. <= 127";
}

NoteRowProblem ApplyNoteAndSecondNoteRows(Kit& kit, const std::array<std::wstring, kSlotCount>& notes,
                                          const std::array<std::wstring, kSlotCount>& secondNotes) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto index = static_cast<size_t>(slot);
        int note = 0, second = PlayRules::kNoSecondNote;
        // Both texts are parsed before either is stored, so a row is taken whole or not at all.
        if (!ParseNoteNumber(notes[index], note)) return {slot, false};
        if (!ParseSecondNote(secondNotes[index], second)) return {slot, true};
        SlotSettings& settings = kit.m_slots[index];
        settings.note.store(note, std::memory_order_relaxed);
        // Starts from the slot's current rules so that its choke, trigger and polyphony settings
        // survive the change of second note.
        PlayRules rules = settings.Rules();
        rules.secondNote = second;
        settings.SetRules(rules);
    }
    return {};
}

std::wstring NoteRowErrorText(const NoteRowProblem& problem) {
    return problem.secondNote ? SecondNoteErrorText(problem.slot) : NoteNumberErrorText(problem.slot);
}

// Only the exact default name gets a number, counted from 0 unlike in the error messages.
std::wstring SaveAllNameText(const std::wstring& name, int slot) {
    return name == L"NO NAME" ? name + std::to_wstring(slot) : name;
}

std::wstring InstrumentSavePathText(const std::wstring& folder, const std::wstring& name, int slot) {
    const std::wstring file = InstrumentFileStem(name, slot) + L".prm";
    if (folder.empty()) return file;
    const wchar_t last = folder.back();
    // A folder that already ends in a separator, such as a drive root, gets no second one.
    return (last == L'\\' || last == L'/') ? folder + file : folder + L"\\" + file;
}

std::wstring WithParameterExtension(const std::wstring& path) {
    // Shorter text would make size() - 4 wrap around and substr throw.
    if (path.size() >= 4) {
        std::wstring tail = path.substr(path.size() - 4);
        for (wchar_t& c : tail) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        // Only the lower-cased copy is compared, so "Kick.PRM" comes back as typed, while
        // "kick.wav" becomes "kick.wav.prm".
        if (tail == L".prm") return path;
    }
    return path + L".prm";
}
