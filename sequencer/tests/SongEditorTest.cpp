/*
 * Drives the song editor through its public calls and checks the song, the selection, the undo
 * history and the unsaved state after them. Each test starts from a fresh editor, whose song has
 * one empty pattern of 16 steps at 120 BPM. Two helpers write and read a row as text of "x" and
 * ".", which keeps the expected rows readable; they carry no velocities, so the tests that care
 * about those read the pattern directly.
 */
#include "sequencer/SongEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace song_limits;

// The steps of one row that are on, as text: "x" at a step on, "." off, over the pattern's length.
std::string RowText(const SongEditor& editor, int slot) {
    std::string text;
    // Stops at the pattern's length, so steps kept beyond it do not show here.
    for (int s = 0; s < editor.Current().length; ++s) text += editor.Current().velocity[slot][s] ? 'x' : '.';
    return text;
}

// Toggles rather than sets: an "x" on a step that is already on would turn it off, so the row must
// be clear where the text has an "x". Each "x" is an edit made through the editor, so a test that
// counts undo steps has to reset the history afterwards.
void SetRow(SongEditor& editor, int slot, const std::string& steps) {
    for (int s = 0; s < static_cast<int>(steps.size()); ++s)
        if (steps[s] == 'x') editor.ToggleStep(slot, s);
}

TEST(SongEditorTest, ClickTogglesAtTheRowsDefaultVelocityAndAccentCycles) {
    SongEditor editor;
    // Only row 2 gets a velocity of its own; row 0 below shows that the other rows keep the common
    // default.
    editor.SetDefaultVelocity(2, 80);
    EXPECT_TRUE(editor.ToggleStep(2, 5));
    EXPECT_EQ(editor.Current().velocity[2][5], 80);
    EXPECT_TRUE(editor.ToggleStep(0, 5));
    EXPECT_EQ(editor.Current().velocity[0][5], kDefaultVelocity);
    EXPECT_TRUE(editor.ToggleStep(2, 5));
    EXPECT_EQ(editor.Current().velocity[2][5], 0);
    // Right-click: off -> accent -> default -> accent.
    const int expected[] = {kAccentVelocity, 80, kAccentVelocity};
    for (int v : expected) {
        EXPECT_TRUE(editor.ToggleAccent(2, 7));
        EXPECT_EQ(editor.Current().velocity[2][7], v);
    }
}

TEST(SongEditorTest, EditsOutsideTheSongChangeNothingAndRecordNothing) {
    SongEditor editor;
    // The calls are stored here and run in the loop below, all on the same editor, so one that did
    // change something would also upset the cases after it. Most lie just outside a limit, such as
    // swing 49 and 76 around 50..75. The last two are valid requests that would leave the song as
    // it is, and they too must return false and record nothing.
    const std::vector<std::pair<const char*, std::function<bool()>>> refused = {
        {"step past the length", [&] { return editor.ToggleStep(0, 16); }},
        {"negative step", [&] { return editor.ToggleStep(0, -1); }},
        {"slot 16", [&] { return editor.ToggleStep(kSlotCount, 0); }},
        {"velocity slot -1", [&] { return editor.SetVelocity(-1, 0, 50); }},
        {"accent past length", [&] { return editor.ToggleAccent(0, 64); }},
        {"length 0", [&] { return editor.SetLength(0); }},
        {"length 65", [&] { return editor.SetLength(65); }},
        {"swing 49", [&] { return editor.SetSwing(49); }},
        {"swing 76", [&] { return editor.SetSwing(76); }},
        {"tempo 39", [&] { return editor.SetTempo(39); }},
        {"tempo 301", [&] { return editor.SetTempo(301); }},
        {"resolution 9", [&] { return editor.SetResolution(static_cast<StepResolution>(9)); }},
        {"pattern 2 of 1", [&] { return editor.SelectPattern(2); }},
        {"chain pattern 1 of 1", [&] { return editor.InsertChainEntry(0, 1, 1); }},
        {"chain repeats 0", [&] { return editor.InsertChainEntry(0, 0, 0); }},
        {"chain at 1 of 0", [&] { return editor.InsertChainEntry(1, 0, 1); }},
        {"remove from empty chain", [&] { return editor.RemoveChainEntry(0); }},
        {"shift by 2", [&] { return editor.ShiftRow(0, 2); }},
        {"paste with nothing copied", [&] { return editor.Paste(0, 0); }},
        {"clear without selection", [&] { return editor.ClearSelection(); }},
        {"tempo unchanged", [&] { return editor.SetTempo(120); }},
        {"clear of an empty row", [&] { return editor.ClearRow(3); }},
    };
    const Song before = editor.GetSong();
    for (const auto& [name, edit] : refused) {
        EXPECT_FALSE(edit()) << name;
        EXPECT_TRUE(editor.GetSong() == before) << name;
        EXPECT_FALSE(editor.CanUndo()) << name;
        EXPECT_FALSE(editor.Dirty()) << name;
    }
}

// Every kind of edit is taken back by undo and done again by redo, exactly, and names itself.
TEST(SongEditorTest, EveryEditUndoesAndRedoes) {
    struct Case {
        const char* name;
        std::function<bool(SongEditor&)> edit;
    };
    // The name is also the text expected from UndoName and RedoName, so it must match the editor's
    // wording exactly. Each edit has to change the starting song, whose row 0 has steps 0, 2, 4
    // and 8 on: clearing steps 0 to 5, for example, takes away three of them.
    const Case cases[] = {
        {"Toggle Step", [](SongEditor& e) { return e.ToggleStep(1, 3); }},
        {"Set Velocity", [](SongEditor& e) { return e.SetVelocity(0, 4, 33); }},
        {"Accent", [](SongEditor& e) { return e.ToggleAccent(0, 1); }},
        {"Clear Pattern", [](SongEditor& e) { return e.ClearPattern(); }},
        {"Clear Row", [](SongEditor& e) { return e.ClearRow(0); }},
        {"Shift Right", [](SongEditor& e) { return e.ShiftRow(0, 1); }},
        {"Shift Left", [](SongEditor& e) { return e.ShiftRow(0, -1); }},
        {"Length", [](SongEditor& e) { return e.SetLength(12); }},
        {"Resolution", [](SongEditor& e) { return e.SetResolution(StepResolution::SixteenthTriplet); }},
        {"Swing", [](SongEditor& e) { return e.SetSwing(66); }},
        {"Tempo", [](SongEditor& e) { return e.SetTempo(300); }},
        {"Mute", [](SongEditor& e) { return e.SetMute(0, true); }},
        {"Solo", [](SongEditor& e) { return e.SetSolo(5, true); }},
        {"Select Pattern", [](SongEditor& e) { return e.SelectPattern(1); }},
        {"Insert Chain Entry", [](SongEditor& e) { return e.InsertChainEntry(0, 0, 4); }},
        {"Paste", [](SongEditor& e) { e.CopyRow(0); return e.Paste(9, 0); }},
        {"Clear Steps", [](SongEditor& e) { e.Anchor(0, 0); e.ExtendSelection(0, 5); return e.ClearSelection(); }},
    };
    for (const Case& c : cases) {
        SongEditor editor;
        SetRow(editor, 0, "x.x.x...x.......");
        // Reset makes the drawn row the saved song and empties the history, so the edit under test
        // is the only undo step and undoing it must clear the unsaved state.
        Song start = editor.GetSong();
        editor.Reset(start);
        ASSERT_TRUE(c.edit(editor)) << c.name;
        const Song after = editor.GetSong();
        // The selected pattern is checked apart from the song: selecting pattern 1 must go back to
        // 0 on undo and to 1 again on redo.
        const int selectedAfter = editor.SelectedPattern();
        EXPECT_TRUE(after != start) << c.name;
        EXPECT_TRUE(editor.Dirty()) << c.name;
        EXPECT_EQ(editor.UndoName(), c.name);
        ASSERT_TRUE(editor.Undo()) << c.name;
        EXPECT_TRUE(editor.GetSong() == start) << c.name;
        EXPECT_EQ(editor.SelectedPattern(), 0) << c.name;
        EXPECT_FALSE(editor.Dirty()) << c.name << ": undone back to the saved song";
        EXPECT_EQ(editor.RedoName(), c.name);
        ASSERT_TRUE(editor.Redo()) << c.name;
        EXPECT_TRUE(editor.GetSong() == after) << c.name;
        EXPECT_EQ(editor.SelectedPattern(), selectedAfter) << c.name;
        EXPECT_FALSE(editor.CanRedo()) << c.name;
    }
}

TEST(SongEditorTest, AnEditAfterUndoDropsTheRedoAndTheHistoryKeepsItsDepth) {
    SongEditor editor;
    editor.ToggleStep(0, 0);
    editor.ToggleStep(0, 1);
    editor.Undo();
    EXPECT_TRUE(editor.CanRedo());
    editor.ToggleStep(0, 2);
    EXPECT_FALSE(editor.CanRedo());
    EXPECT_EQ(RowText(editor, 0), "x.x.............");

    // The tempo alternates between 101 and 100 because setting the tempo it already has would
    // record nothing. With 20 edits more than the history holds, the oldest ones, including the
    // toggles above, must fall out.
    for (int i = 0; i < SongEditor::kHistoryDepth + 20; ++i) editor.SetTempo(i % 2 ? 100 : 101);
    int undone = 0;
    while (editor.Undo()) ++undone;
    EXPECT_EQ(undone, SongEditor::kHistoryDepth);
}

TEST(SongEditorTest, OneDragIsOneUndoStep) {
    SongEditor editor;
    editor.ToggleStep(3, 4);
    // Without the last argument the call opens a new undo step; the calls below that pass true
    // join it. The 51 changes from 90 down to 40 therefore undo as one.
    EXPECT_TRUE(editor.SetVelocity(3, 4, 90));
    for (int v = 89; v >= 40; --v) EXPECT_TRUE(editor.SetVelocity(3, 4, v, true));
    // A second drag of the same step is an undo step of its own.
    EXPECT_TRUE(editor.SetVelocity(3, 4, 20));
    EXPECT_TRUE(editor.SetVelocity(3, 4, 10, true));
    // A continuing change of another step does not join.
    EXPECT_TRUE(editor.SetVelocity(3, 5, 70, true));
    // The velocities of step 4 as the history is walked back: the end of the second drag, the end
    // of the first, the toggle, then off. The change to step 5 was the newest and is undone first.
    // The loop's last Undo comes when nothing is left to take back.
    const int expected[] = {10, 40, kDefaultVelocity, 0};
    EXPECT_EQ(editor.Current().velocity[3][5], 70);
    editor.Undo();
    EXPECT_EQ(editor.Current().velocity[3][5], 0);
    for (int v : expected) {
        EXPECT_EQ(editor.Current().velocity[3][4], v);
        editor.Undo();
    }
    EXPECT_FALSE(editor.CanUndo());
}

TEST(SongEditorTest, ShiftRotatesWithinTheLength) {
    struct Case {
        int length;
        int direction;
        const char* before;
        const char* after;
    };
    // Steps wrap at the pattern's length: with length 8, a shift right takes step 7 to 0 and step
    // 0 to 1, so "x......x" becomes "xx......". With length 5, a shift left takes step 0 to 4 and
    // step 2 to 1.
    const Case cases[] = {
        {16, 1, "x...x...x...x..x", "xx...x...x...x.."},
        {16, -1, "x...x...x...x..x", "...x...x...x..xx"},
        {8, 1, "x......x", "xx......"},
        {5, -1, "x.x..", ".x..x"},
        {1, 1, "x", "x"},
    };
    for (const Case& c : cases) {
        SongEditor editor;
        // The pattern is made as long as it can be for a moment, to switch on its very last step.
        // Shortened again, it hides that step, and a shift that rotated the whole row instead of
        // the length would move it.
        editor.SetLength(kMaxSteps);
        editor.ToggleStep(6, kMaxSteps - 1);
        editor.SetLength(c.length);
        SetRow(editor, 6, c.before);
        editor.ShiftRow(6, c.direction);
        EXPECT_EQ(RowText(editor, 6), c.after) << c.before << " by " << c.direction;
        // Read straight from the pattern, since RowText stops at the length.
        EXPECT_EQ(editor.Current().velocity[6][kMaxSteps - 1], kDefaultVelocity) << "a step past the length stays";
    }
}

TEST(SongEditorTest, LengthKeepsStepsBeyondItForLater) {
    SongEditor editor;
    editor.ToggleStep(0, 15);
    editor.SetLength(8);
    // While it is hidden the step cannot be edited, yet its velocity must come back unchanged with
    // the longer length.
    EXPECT_FALSE(editor.ToggleStep(0, 15));
    editor.SetLength(16);
    EXPECT_EQ(editor.Current().velocity[0][15], kDefaultVelocity);
}

TEST(SongEditorTest, CopyAndPasteOfAPatternARowAndARange) {
    SongEditor editor;
    SetRow(editor, 0, "x...x...x...x...");
    SetRow(editor, 1, "....x.......x...");
    editor.SetSwing(60);

    editor.CopyRow(0);
    EXPECT_TRUE(editor.Paste(10, 3));  // a row goes into the row, whatever the step
    EXPECT_EQ(RowText(editor, 10), "x...x...x...x...");

    editor.CopyPattern();
    // Selecting the pattern just after the last one creates it, with no steps on, so the paste
    // below has an empty target.
    EXPECT_TRUE(editor.SelectPattern(1));
    EXPECT_EQ(editor.GetSong().patternCount, 2);
    EXPECT_EQ(RowText(editor, 0), "................");
    EXPECT_TRUE(editor.Paste(0, 0));
    EXPECT_TRUE(editor.Current() == editor.GetSong().patterns[0]);

    // Steps 2 to 5 of row 1 hold a single step that is on, step 4, which is 2 from the start of
    // the range. Pasted at 13 it lands on 15 and the range's last step falls off the end; pasted
    // at 0 it lands on 2.
    editor.Anchor(1, 2);
    EXPECT_TRUE(editor.ExtendSelection(1, 5));  // shift+click
    EXPECT_EQ(editor.Selection().first, 2);
    EXPECT_EQ(editor.Selection().last, 5);
    EXPECT_TRUE(editor.CopySelection());
    EXPECT_TRUE(editor.Paste(2, 13));  // clipped at the pattern's end
    EXPECT_EQ(RowText(editor, 2), "...............x");
    EXPECT_TRUE(editor.Paste(2, 0));
    EXPECT_EQ(RowText(editor, 2), "..x............x");
    // The selection is still the copied range in row 1 after the pastes into row 2, so step 4 goes
    // and step 12 stays.
    EXPECT_TRUE(editor.ClearSelection());
    EXPECT_EQ(RowText(editor, 1), "............x...");
    // A range selected backwards is the same range.
    editor.Anchor(0, 9);
    editor.ExtendSelection(0, 3);
    EXPECT_EQ(editor.Selection().first, 3);
    EXPECT_EQ(editor.Selection().last, 9);
}

TEST(SongEditorTest, PatternsGrowOneAtATimeUpToTheLimit) {
    SongEditor editor;
    editor.SetLength(32);
    editor.SetResolution(StepResolution::ThirtySecond);
    // Each selection asks for the pattern one past the last, so each adds exactly one until the
    // limit.
    for (int p = 1; p < kMaxPatterns; ++p) {
        EXPECT_TRUE(editor.SelectPattern(p));
        EXPECT_EQ(editor.Current().length, 32) << "a new pattern takes the shape of the last";
        EXPECT_EQ(editor.Current().resolution, StepResolution::ThirtySecond);
    }
    EXPECT_FALSE(editor.SelectPattern(kMaxPatterns));
    EXPECT_EQ(editor.GetSong().patternCount, kMaxPatterns);
    // Going back to a pattern that exists only moves the selection; the count must not grow.
    EXPECT_TRUE(editor.SelectPattern(3));
    EXPECT_EQ(editor.GetSong().patternCount, kMaxPatterns);
}

TEST(SongEditorTest, ChainInsertRemoveAndChange) {
    SongEditor editor;
    // Chain entries may name only patterns that exist, so patterns 1 and 2 are created first.
    editor.SelectPattern(1);
    editor.SelectPattern(2);
    EXPECT_TRUE(editor.InsertChainEntry(0, 0, 2));
    EXPECT_TRUE(editor.InsertChainEntry(1, 2, 1));
    // Inserting at index 1 moves the entry for pattern 2 from there to index 2.
    EXPECT_TRUE(editor.InsertChainEntry(1, 1, 3));  // in the middle
    auto chainText = [&] {
        std::string t;
        for (int i = 0; i < editor.GetSong().chainLength; ++i)
            t += std::to_string(editor.GetSong().chain[i].pattern) + "x" +
                 std::to_string(editor.GetSong().chain[i].repeats) + " ";
        return t;
    };
    EXPECT_EQ(chainText(), "0x2 1x3 2x1 ");
    EXPECT_TRUE(editor.SetChainEntry(2, 0, kMaxRepeats));
    EXPECT_FALSE(editor.SetChainEntry(2, 0, kMaxRepeats + 1));
    EXPECT_TRUE(editor.RemoveChainEntry(0));
    EXPECT_EQ(chainText(), "1x3 0x99 ");
    // The index starts at the current length and grows with the chain, so every insertion is at
    // its end, the last place allowed.
    for (int i = editor.GetSong().chainLength; i < kMaxChainEntries; ++i) EXPECT_TRUE(editor.InsertChainEntry(i, 1, 1));
    EXPECT_FALSE(editor.InsertChainEntry(0, 1, 1)) << "the chain is full";
}

TEST(SongEditorTest, SavingAndResettingClearTheUnsavedState) {
    SongEditor editor;
    editor.ToggleStep(0, 0);
    EXPECT_TRUE(editor.Dirty());
    editor.MarkSaved();
    EXPECT_FALSE(editor.Dirty());
    EXPECT_TRUE(editor.CanUndo()) << "saving keeps the history";
    editor.Undo();
    // The unsaved state follows the difference from the saved song, not the fact that an edit was
    // made: undo moves away from that song and redo returns to it.
    EXPECT_TRUE(editor.Dirty()) << "undoing past the save differs from the file";
    editor.Redo();
    EXPECT_FALSE(editor.Dirty());

    Song loaded;
    loaded.tempoBpm = 90;
    loaded.patternCount = 3;
    // Moves the selection off pattern 0, so that the check after Reset shows it being put back.
    editor.SelectPattern(1);
    editor.Reset(loaded);
    EXPECT_FALSE(editor.Dirty());
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_EQ(editor.SelectedPattern(), 0);
    EXPECT_EQ(editor.GetSong().tempoBpm, 90);
}

}  // namespace
