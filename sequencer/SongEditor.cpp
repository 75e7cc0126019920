/*
 * Applies each edit to the song in place and records it as a pair of whole-state snapshots, before
 * and after. Most edits check their arguments, then run a lambda through Apply, which hands the
 * earlier state to Commit; SetVelocity calls Commit itself so that a drag can merge into one
 * command. Undo and Redo move commands between two stacks and put a snapshot back through Restore.
 * Snapshots hold the song and the selected pattern, but not the step range, anchor, clipboard or
 * default velocities, so history leaves those alone apart from dropping a range that no longer
 * fits.
 */
#include "sequencer/SongEditor.h"

#include <algorithm>

using namespace song_limits;

bool operator==(const Pattern& a, const Pattern& b) {
    return a.length == b.length && a.resolution == b.resolution && a.swingPercent == b.swingPercent &&
           a.velocity == b.velocity && a.mute == b.mute && a.solo == b.solo;
}

// Compares every pattern and chain entry, also those beyond the counts in use. Leftovers in unused
// places therefore make two songs differ, which affects both Dirty and Commit.
bool operator==(const Song& a, const Song& b) {
    if (a.tempoBpm != b.tempoBpm || a.patternCount != b.patternCount || a.chainLength != b.chainLength) return false;
    if (!(a.patterns == b.patterns)) return false;
    for (int i = 0; i < kMaxChainEntries; ++i)
        if (a.chain[i].pattern != b.chain[i].pattern || a.chain[i].repeats != b.chain[i].repeats) return false;
    return true;
}

SongEditor::SongEditor() {
    m_defaultVelocity.fill(kDefaultVelocity);
    Reset(Song{});
}

// The clipboard and the default velocities survive, so a pattern copied from one song can be
// pasted into the next.
void SongEditor::Reset(const Song& song) {
    m_song = song;
    m_saved = song;
    m_selected = 0;
    m_hasSelection = false;
    m_undo.clear();
    m_redo.clear();
    m_mergeOpen = false;
}

void SongEditor::MarkSaved() {
    m_saved = m_song;
    // A drag that goes on after the save starts a new command, so undo can stop at the saved
    // state.
    m_mergeOpen = false;
}

int SongEditor::DefaultVelocity(int slot) const {
    return slot >= 0 && slot < kSlotCount ? m_defaultVelocity[slot] : kDefaultVelocity;
}

void SongEditor::SetDefaultVelocity(int slot, int velocity) {
    if (slot >= 0 && slot < kSlotCount) m_defaultVelocity[slot] = std::clamp(velocity, 1, 127);
}

// Tests against the current length, not kMaxSteps, so steps hidden past the end of a shortened
// pattern can't be edited singly.
bool SongEditor::ValidStep(int slot, int step) const {
    return slot >= 0 && slot < kSlotCount && step >= 0 && step < Current().length;
}

// Expects the change to be in m_song already, with `before` taken ahead of it. A mergeSlot of -1
// marks an edit that nothing may join.
bool SongEditor::Commit(const char* name, const State& before, int mergeSlot, int mergeStep) {
    const State after = Now();
    // Leaving before the redo stack is cleared means an edit without effect costs the user no redo
    // steps.
    if (after.song == before.song && after.selected == before.selected) {
        return false;
    }
    m_redo.clear();
    if (m_mergeOpen && mergeSlot >= 0 && !m_undo.empty() && m_undo.back().mergeSlot == mergeSlot &&
        m_undo.back().mergeStep == mergeStep) {
        // Only `after` is replaced: a drag from 100 through 90 to 80 stays one command whose undo
        // returns to 100.
        m_undo.back().after = after;
        return true;
    }
    if (static_cast<int>(m_undo.size()) >= kHistoryDepth) m_undo.erase(m_undo.begin());
    m_undo.push_back(Command{name, before, after, mergeSlot, mergeStep});
    m_mergeOpen = mergeSlot >= 0;
    return true;
}

void SongEditor::Restore(const State& state) {
    m_song = state.song;
    m_selected = state.selected;
    // A range may now lie past a shorter pattern's end.
    if (m_hasSelection && m_selection.last >= Current().length) m_hasSelection = false;
    // Otherwise the next change of a drag could join the command now on top of the undo stack and
    // overwrite its `after`.
    m_mergeOpen = false;
}

bool SongEditor::ToggleStep(int slot, int step) {
    if (!ValidStep(slot, step)) return false;
    return Apply("Toggle Step", [&] {
        std::uint8_t& v = Edited().velocity[slot][step];
        v = v ? 0 : static_cast<std::uint8_t>(DefaultVelocity(slot));
    });
}

// Bypasses Apply, which closes the merge before committing and would make every movement of a drag
// its own undo step.
bool SongEditor::SetVelocity(int slot, int step, int velocity, bool continuing) {
    if (!ValidStep(slot, step)) return false;
    if (!continuing) m_mergeOpen = false;
    const State before = Now();
    Edited().velocity[slot][step] = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
    return Commit("Set Velocity", before, slot, step);
}

bool SongEditor::ToggleAccent(int slot, int step) {
    if (!ValidStep(slot, step)) return false;
    return Apply("Accent", [&] {
        std::uint8_t& v = Edited().velocity[slot][step];
        v = static_cast<std::uint8_t>(v == kAccentVelocity ? DefaultVelocity(slot) : kAccentVelocity);
    });
}

bool SongEditor::ClearPattern() {
    return Apply("Clear Pattern", [&] {
        // Wipes all kMaxSteps columns, so steps hidden by a shorter length go too; length, swing,
        // mute and solo stay.
        for (auto& row : Edited().velocity) row.fill(0);
    });
}

bool SongEditor::ClearRow(int slot) {
    if (slot < 0 || slot >= kSlotCount) return false;
    return Apply("Clear Row", [&] {
        Edited().velocity[slot].fill(0);
    });
}

bool SongEditor::ClearSelection() {
    if (!m_hasSelection) return false;
    return Apply("Clear Steps", [&] {
        auto& row = Edited().velocity[m_selection.slot];
        std::fill(row.begin() + m_selection.first, row.begin() + m_selection.last + 1, std::uint8_t{0});
    });
}

// Rotates only the first `length` steps and leaves hidden ones in place. With length 16, a shift
// right brings step 15 to step 0. A row of equal velocities, or a length of 1, comes out unchanged
// and records nothing.
bool SongEditor::ShiftRow(int slot, int direction) {
    if (slot < 0 || slot >= kSlotCount || (direction != 1 && direction != -1)) return false;
    return Apply(direction > 0 ? "Shift Right" : "Shift Left", [&] {
        auto& row = Edited().velocity[slot];
        const auto end = row.begin() + Current().length;
        if (direction > 0)
            std::rotate(row.begin(), end - 1, end);
        else
            std::rotate(row.begin(), row.begin() + 1, end);
    });
}

bool SongEditor::SetLength(int steps) {
    if (steps < 1 || steps > kMaxSteps) return false;
    return Apply("Length", [&] {
        // Steps past the end are kept: lengthening again brings them back, as a person shortening a
        // pattern to try it expects.
        Edited().length = steps;
        // The range is not part of the snapshot, so undoing the length change does not bring it
        // back.
        if (m_hasSelection && m_selection.last >= steps) m_hasSelection = false;
    });
}

bool SongEditor::SetResolution(StepResolution resolution) {
    switch (resolution) {
    case StepResolution::Eighth:
    case StepResolution::Sixteenth:
    case StepResolution::ThirtySecond:
    case StepResolution::SixteenthTriplet:
        break;
    default:
        return false;
    }
    return Apply("Resolution", [&] {
        Edited().resolution = resolution;
    });
}

bool SongEditor::SetSwing(int percent) {
    if (percent < kMinSwingPercent || percent > kMaxSwingPercent) return false;
    return Apply("Swing", [&] {
        Edited().swingPercent = percent;
    });
}

bool SongEditor::SetTempo(int bpm) {
    if (bpm < kMinTempoBpm || bpm > kMaxTempoBpm) return false;
    return Apply("Tempo", [&] {
        m_song.tempoBpm = bpm;
    });
}

bool SongEditor::SetMute(int slot, bool on) {
    if (slot < 0 || slot >= kSlotCount) return false;
    return Apply("Mute", [&] {
        Edited().mute[slot] = on;
    });
}

bool SongEditor::SetSolo(int slot, bool on) {
    if (slot < 0 || slot >= kSlotCount) return false;
    return Apply("Solo", [&] {
        Edited().solo[slot] = on;
    });
}

// Selecting is undoable because the selected index is part of the state. With 3 patterns, index 3
// creates the fourth; once there are kMaxPatterns, no index can add another. Choosing the pattern
// already shown returns false but still drops the step range.
bool SongEditor::SelectPattern(int pattern) {
    if (pattern < 0 || pattern > m_song.patternCount || pattern >= kMaxPatterns) return false;
    return Apply("Select Pattern", [&] {
        if (pattern == m_song.patternCount) {
            // A new pattern starts empty but keeps the shape of the one shown, so a song's patterns
            // line up unless the user says otherwise.
            Pattern fresh;
            fresh.length = Current().length;
            fresh.resolution = Current().resolution;
            fresh.swingPercent = Current().swingPercent;
            m_song.patterns[pattern] = fresh;
            ++m_song.patternCount;
        }
        // Must follow the block above, where Current() still has to mean the pattern shown before.
        m_selected = pattern;
        m_hasSelection = false;
    });
}

bool SongEditor::InsertChainEntry(int at, int pattern, int repeats) {
    if (at < 0 || at > m_song.chainLength || m_song.chainLength >= kMaxChainEntries) return false;
    if (pattern < 0 || pattern >= m_song.patternCount || repeats < kMinRepeats || repeats > kMaxRepeats) return false;
    return Apply("Insert Chain Entry", [&] {
        auto& chain = m_song.chain;
        // Copies from the back because the ranges overlap: inserting at 1 into A B C moves C, then
        // B, one place up. The capacity check above leaves room for the last one.
        std::copy_backward(chain.begin() + at, chain.begin() + m_song.chainLength, chain.begin() + m_song.chainLength + 1);
        chain[at] = ChainEntry{pattern, repeats};
        ++m_song.chainLength;
    });
}

bool SongEditor::RemoveChainEntry(int at) {
    if (at < 0 || at >= m_song.chainLength) return false;
    return Apply("Remove Chain Entry", [&] {
        auto& chain = m_song.chain;
        std::copy(chain.begin() + at + 1, chain.begin() + m_song.chainLength, chain.begin() + at);
        --m_song.chainLength;
        // Resetting the vacated entry matters because song comparison reads the whole array:
        // appending an entry to a chain with default entries behind it and removing it again
        // leaves the song equal to what it was.
        chain[m_song.chainLength] = ChainEntry{};
    });
}

bool SongEditor::SetChainEntry(int at, int pattern, int repeats) {
    if (at < 0 || at >= m_song.chainLength) return false;
    if (pattern < 0 || pattern >= m_song.patternCount || repeats < kMinRepeats || repeats > kMaxRepeats) return false;
    return Apply("Change Chain Entry", [&] {
        m_song.chain[at] = ChainEntry{pattern, repeats};
    });
}

// Takes any values unchecked; ExtendSelection validates its own step and clamps the anchor when it
// is used.
void SongEditor::Anchor(int slot, int step) {
    m_anchorSlot = slot;
    m_anchorStep = step;
    m_hasSelection = false;
}

bool SongEditor::ExtendSelection(int slot, int step) {
    if (!ValidStep(slot, step)) return false;
    // A range lies within one row: shift+click in another row starts from that row's anchor step.
    const int anchor = std::clamp(m_anchorStep, 0, Current().length - 1);
    // The smaller step comes first whichever way the user selects. With the anchor at 12 and a
    // length since cut to 8, a click on step 3 gives 3..7.
    m_selection = StepRange{slot, std::min(anchor, step), std::max(anchor, step)};
    m_anchorSlot = slot;
    m_hasSelection = true;
    return true;
}

void SongEditor::CopyPattern() {
    m_clip.kind = Clip::WholePattern;
    m_clip.pattern = Current();
}

void SongEditor::CopyRow(int slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    m_clip.kind = Clip::Row;
    // Takes the whole row, hidden steps included, and Paste writes all of it back; `count` matters
    // only for a range.
    m_clip.steps = Current().velocity[slot];
    m_clip.count = Current().length;
}

bool SongEditor::CopySelection() {
    if (!m_hasSelection) return false;
    m_clip.kind = Clip::Range;
    m_clip.steps.fill(0);
    const auto& row = Current().velocity[m_selection.slot];
    m_clip.count = m_selection.last - m_selection.first + 1;
    std::copy(row.begin() + m_selection.first, row.begin() + m_selection.last + 1, m_clip.steps.begin());
    return true;
}

// An empty clipboard fits nothing and returns false. A whole pattern ignores `slot` and `step`,
// while a range needs a valid starting step, which also keeps `n` at 1 or more.
bool SongEditor::Paste(int slot, int step) {
    const bool fits = m_clip.kind == Clip::WholePattern ||
                      (m_clip.kind == Clip::Row && slot >= 0 && slot < kSlotCount) ||
                      (m_clip.kind == Clip::Range && ValidStep(slot, step));
    if (!fits) return false;
    return Apply("Paste", [&] {
        if (m_clip.kind == Clip::WholePattern) {
            // Replaces length, resolution, swing, mute and solo along with the steps, so the
            // pattern may get shorter and the range is checked again below.
            Edited() = m_clip.pattern;
        } else if (m_clip.kind == Clip::Row) {
            Edited().velocity[slot] = m_clip.steps;
        } else {
            // Four copied steps pasted at step 14 of a 16-step pattern write only two.
            const int n = std::min(m_clip.count, Current().length - step);
            std::copy(m_clip.steps.begin(), m_clip.steps.begin() + n, Edited().velocity[slot].begin() + step);
        }
        if (m_hasSelection && m_selection.last >= Current().length) m_hasSelection = false;
    });
}

std::string SongEditor::UndoName() const { return m_undo.empty() ? std::string() : m_undo.back().name; }
std::string SongEditor::RedoName() const { return m_redo.empty() ? std::string() : m_redo.back().name; }

bool SongEditor::Undo() {
    if (m_undo.empty()) return false;
    Command command = std::move(m_undo.back());
    m_undo.pop_back();
    // Restores before the command is moved onto the other stack, as a moved-from command should
    // not be read.
    Restore(command.before);
    m_redo.push_back(std::move(command));
    return true;
}

// Needs no depth check: commands here came off the undo stack and any new commit empties m_redo,
// so both stacks together never exceed kHistoryDepth.
bool SongEditor::Redo() {
    if (m_redo.empty()) return false;
    Command command = std::move(m_redo.back());
    m_redo.pop_back();
    Restore(command.after);
    m_undo.push_back(std::move(command));
    return true;
}
