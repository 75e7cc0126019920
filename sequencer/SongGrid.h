// Where the sequencer program's grid draws its cells and which cell a point of it hits: one row
// per slot under a header line of step numbers, the row labels on the left, one column per step
// of the pattern shown. A step's velocity is drawn as a bar from the cell's bottom, and a drag
// up or down from a cell changes it. Pixel arithmetic only, so the window code stays thin.
//
// Threads: any; pure functions.
#pragma once

#include "model/EngineDimensions.h"

struct GridGeometry {
    int labelWidth = 96;   // the row labels' column
    int headerHeight = 18; // the step numbers' line
    int cellWidth = 24;
    int cellHeight = 22;
    int steps = 16;
};

struct GridRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

struct GridHit {
    enum Kind { Nothing, Label, Cell } kind = Nothing;
    int slot = -1;
    int step = -1;
};

// Cells as wide as the client width allows for `steps` steps, between 8 and 36 pixels.
GridGeometry LayoutGrid(int clientWidth, int steps);
// The client size the grid wants for that geometry.
int GridWidth(const GridGeometry& g);
int GridHeight(const GridGeometry& g);
GridRect CellRect(const GridGeometry& g, int slot, int step);
GridRect LabelRect(const GridGeometry& g, int slot);
GridHit HitTest(const GridGeometry& g, int x, int y);
// The velocity after dragging `dy` pixels down (negative: up) from a step that had `start`:
// one velocity unit a pixel, held within 1..127 (a drag never turns a step off).
int DragVelocity(int start, int dy);
// The height of the velocity bar in a cell of `cellHeight` pixels (2 pixels of margin kept):
// at least 3 pixels for any step that is on, none for one that is off.
int VelocityBarHeight(int velocity, int cellHeight);
