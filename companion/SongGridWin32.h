// The step grid of VandraEdit: a child window that draws the selected pattern of a SongEditor
// (one row per slot, one column per step, velocity as a bar's height and shade, accents in
// their own colour, the selected range, the keyboard cell and the playing step) and turns the
// mouse and keys into the editor's edits:
//   click: toggle at the row's default velocity;  drag up or down: the velocity;
//   right-click: accent;  shift+click: a range from the last clicked step;
//   arrows: move the keyboard cell;  Enter: toggle;  A: accent;  Page Up/Down: velocity ±10;
//   shift+arrows: extend the range.
// After every edit it tells its parent with WM_COMMAND (its id, kGridEdited).
//
// Threads: VandraEdit's GUI thread.
#pragma once

#include "sequencer/SongEditor.h"
#include "sequencer/SongGrid.h"

#include <windows.h>

#include <array>
#include <string>

namespace song_grid {

constexpr const wchar_t* kClassName = L"VandraEditGrid";
// Notification codes in WM_COMMAND's high word.
constexpr WORD kGridEdited = 1;
constexpr WORD kGridSelectionMoved = 2;

bool RegisterGridClass(HINSTANCE instance);
// The grid's state lives in the window; the editor stays the caller's.
HWND CreateGrid(HWND parent, int id, int x, int y, int width, int height, SongEditor& editor);
// The row labels: the running program's names, or empty for the slot codes.
void SetRowNames(HWND grid, const std::array<std::wstring, kSlotCount>& names);
// The step the program plays (-1: none) in `pattern`; the cursor shows only while that is the
// pattern on the grid.
void SetPlayingStep(HWND grid, int pattern, int step);
// The row of the keyboard cell (for the row edits of the menus).
int FocusRow(HWND grid);
int FocusStep(HWND grid);
// Redraw after the song changed from outside the grid (undo, paste, a file).
void Refresh(HWND grid);

}  // namespace song_grid
