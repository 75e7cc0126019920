// The sequencer program's edit model: the song being edited, the selected pattern, a selected
// range of steps, a clipboard, and every change as one command that undo takes back and redo
// does again. The window of VandraEdit only turns clicks and keys into these calls and draws
// what they leave, so everything a user can do to a song is tested without a window.
//
// Threads: the GUI thread of the sequencer program only.
#pragma once

#include "sequencer/Song.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace song_limits {
constexpr int kMinRepeats = 1;
constexpr int kDefaultVelocity = 100;
constexpr int kAccentVelocity = 127;
}  // namespace song_limits

bool operator==(const Pattern& a, const Pattern& b);
bool operator==(const Song& a, const Song& b);
inline bool operator!=(const Song& a, const Song& b) { return !(a == b); }

// A range of steps in one row of the selected pattern, first <= last.
struct StepRange {
    int slot = 0;
    int first = 0;
    int last = 0;
};

class SongEditor {
public:
    // Undo keeps this many steps; the oldest go first.
    static constexpr int kHistoryDepth = 200;

    SongEditor();

    // A new song (File / New) or one read from a file (Open): nothing to undo, nothing unsaved.
    void Reset(const Song& song);
    // After a save: what is there now is what the file holds.
    void MarkSaved();
    // True while the song differs from the one last reset to or saved (undoing back to it makes
    // it clean again).
    bool Dirty() const { return m_song != m_saved; }

    const Song& GetSong() const { return m_song; }
    int SelectedPattern() const { return m_selected; }
    const Pattern& Current() const { return m_song.patterns[m_selected]; }

    // The velocity a click sets in a row; accents use kAccentVelocity.
    int DefaultVelocity(int slot) const;
    void SetDefaultVelocity(int slot, int velocity);

    // ---- edits: each is one undo step and returns false (and records nothing) when it changes
    // nothing or its arguments lie outside the song.
    // A step off goes on at the row's default velocity, a step on goes off.
    bool ToggleStep(int slot, int step);
    // 0 turns the step off; 1..127. With `continuing`, a change of the same step right after the
    // last one joins that undo step (one drag is one edit).
    bool SetVelocity(int slot, int step, int velocity, bool continuing = false);
    // An off or plain step becomes an accent; an accent goes back to the default velocity.
    bool ToggleAccent(int slot, int step);
    bool ClearPattern();
    bool ClearRow(int slot);
    // Clears the steps of the selected range.
    bool ClearSelection();
    // Moves the row's steps by one within the pattern's length (+1 right, -1 left); the step
    // pushed off one end comes in at the other.
    bool ShiftRow(int slot, int direction);
    bool SetLength(int steps);
    bool SetResolution(StepResolution resolution);
    bool SetSwing(int percent);
    bool SetTempo(int bpm);
    bool SetMute(int slot, bool on);
    bool SetSolo(int slot, bool on);
    // Chooses the pattern the grid shows; one past the last adds an empty pattern.
    bool SelectPattern(int pattern);
    // Chain: an entry inserted before `at` (at == chain length appends), removed, or changed.
    bool InsertChainEntry(int at, int pattern, int repeats);
    bool RemoveChainEntry(int at);
    bool SetChainEntry(int at, int pattern, int repeats);

    // ---- selection and clipboard (not edits of the song)
    // A click sets the anchor; a shift+click selects from the anchor to that step in its row.
    void Anchor(int slot, int step);
    bool ExtendSelection(int slot, int step);
    void ClearSelectionRange() { m_hasSelection = false; }
    bool HasSelection() const { return m_hasSelection; }
    StepRange Selection() const { return m_selection; }
    void CopyPattern();
    void CopyRow(int slot);
    // Copies the selected range (false without one).
    bool CopySelection();
    bool CanPaste() const { return m_clip.kind != Clip::None; }
    // A copied pattern replaces the selected one; a copied row replaces row `slot`; a copied range
    // is written from `step` on in row `slot`, as far as the pattern's length allows.
    bool Paste(int slot, int step);

    // ---- history
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // The name of the edit that undo or redo would take back or do again ("Toggle Step" …).
    std::string UndoName() const;
    std::string RedoName() const;
    bool Undo();
    bool Redo();

private:
    struct State {
        Song song;
        int selected = 0;
    };
    struct Command {
        std::string name;
        State before, after;
        // Which step a velocity change was of, so the next one of a drag can join it.
        int mergeSlot = -1, mergeStep = -1;
    };
    struct Clip {
        enum Kind { None, WholePattern, Row, Range } kind = None;
        Pattern pattern;
        std::array<std::uint8_t, kMaxSteps> steps{};
        int count = 0;
    };

    bool ValidStep(int slot, int step) const;
    Pattern& Edited() { return m_song.patterns[m_selected]; }
    // Records the change from `before` to the present state; false (and the state put back)
    // when nothing changed.
    bool Commit(const char* name, const State& before, int mergeSlot = -1, int mergeStep = -1);
    State Now() const { return State{m_song, m_selected}; }
    // One edit that no later change joins: `change` alters the state, then it is recorded.
    template <class Change>
    bool Apply(const char* name, Change&& change) {
        const State before = Now();
        change();
        m_mergeOpen = false;
        return Commit(name, before);
    }
    void Restore(const State& state);

    Song m_song;
    Song m_saved;
    int m_selected = 0;
    std::array<int, kSlotCount> m_defaultVelocity;
    bool m_hasSelection = false;
    StepRange m_selection;
    int m_anchorSlot = 0, m_anchorStep = 0;
    Clip m_clip;
    std::vector<Command> m_undo, m_redo;
    // The last velocity change may still be joined by the next one of the same drag.
    bool m_mergeOpen = false;
};
