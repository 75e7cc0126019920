/*
 * Derives cell and label rectangles, the grid's size and the slot and step under a point from one
 * GridGeometry, so drawing and hit testing agree when given the same one. Right and bottom edges
 * belong to the next cell.
 */
#include "sequencer/SongGrid.h"

#include <algorithm>

GridGeometry LayoutGrid(int clientWidth, int steps) {
    GridGeometry g;
    g.steps = std::clamp(steps, 1, 64);
    const int room = std::max(clientWidth - g.labelWidth, 0);
    // A width of 1000 with 16 steps gives 904 / 16 = 56, held to 36.
    g.cellWidth = std::clamp(room / g.steps, 8, 36);
    return g;
}

int GridWidth(const GridGeometry& g) { return g.labelWidth + g.cellWidth * g.steps; }
int GridHeight(const GridGeometry& g) { return g.headerHeight + g.cellHeight * kSlotCount; }

GridRect CellRect(const GridGeometry& g, int slot, int step) {
    GridRect r;
    r.left = g.labelWidth + step * g.cellWidth;
    r.top = g.headerHeight + slot * g.cellHeight;
    r.right = r.left + g.cellWidth;
    r.bottom = r.top + g.cellHeight;
    return r;
}

GridRect LabelRect(const GridGeometry& g, int slot) {
    GridRect r;
    r.left = 0;
    r.top = g.headerHeight + slot * g.cellHeight;
    r.right = g.labelWidth;
    r.bottom = r.top + g.cellHeight;
    return r;
}

GridHit HitTest(const GridGeometry& g, int x, int y) {
    GridHit hit;
    if (x < 0 || y < g.headerHeight || x >= GridWidth(g) || y >= GridHeight(g)) return hit;
    hit.slot = (y - g.headerHeight) / g.cellHeight;
    if (x < g.labelWidth) {
        hit.kind = GridHit::Label;
        return hit;
    }
    hit.kind = GridHit::Cell;
    hit.step = (x - g.labelWidth) / g.cellWidth;
    return hit;
}

int DragVelocity(int start, int dy) {
    // Widened so that an extreme dy cannot overflow the subtraction.
    const long long v = static_cast<long long>(start) - dy;
    return static_cast<int>(std::clamp<long long>(v, 1, 127));
}

int VelocityBarHeight(int velocity, int cellHeight) {
    if (velocity <= 0) return 0;
    const int room = std::max(cellHeight - 4, 3);
    // At a cell height of 22 room is 18: velocity 100 gives 14, velocity 1 gives 0 and is raised
    // to 3.
    return std::clamp(std::min(velocity, 127) * room / 127, 3, room);
}
