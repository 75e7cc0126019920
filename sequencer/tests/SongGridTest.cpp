/*
 * Checks the arithmetic that lays out a step grid and turns a point back into a cell. The geometry
 * from LayoutGrid feeds the rectangles and HitTest alike, so points of each rectangle are sent
 * through HitTest and must return the slot and step they came from.
 */
#include "sequencer/SongGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(SongGridTest, CellsFitTheWidthWithinTheirLimits) {
    struct Case {
        int width, steps, cellWidth;
    };
    // The expected widths equal (width - 96) / steps, rounded down and held to 8..36. A width of
    // 503 for 16 steps gives 407 / 16 = 25; 2000 gives 119, cut to 36; 300 for 64 steps gives 3,
    // raised to 8. Zero steps count as one.
    const Case cases[] = {
        {96 + 16 * 24, 16, 24}, {96 + 16 * 24 + 23, 16, 25}, {2000, 16, 36}, {96 + 64 * 10, 64, 10},
        {300, 64, 8},           {0, 1, 8},                   {800, 0, 36},
    };
    for (const Case& c : cases) {
        const GridGeometry g = LayoutGrid(c.width, c.steps);
        EXPECT_EQ(g.cellWidth, c.cellWidth) << c.width << " px for " << c.steps;
        EXPECT_GE(g.steps, 1);
        EXPECT_LE(g.steps, 64);
    }
}

TEST(SongGridTest, EveryCellsCentreHitsThatCellAndItsEdgesStayInside) {
    for (int steps : {1, 12, 16, 64}) {
        const GridGeometry g = LayoutGrid(900, steps);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const GridRect label = LabelRect(g, slot);
            const GridHit onLabel = HitTest(g, (label.left + label.right) / 2, (label.top + label.bottom) / 2);
            EXPECT_EQ(onLabel.kind, GridHit::Label);
            EXPECT_EQ(onLabel.slot, slot);
            for (int step = 0; step < steps; ++step) {
                const GridRect r = CellRect(g, slot, step);
                // Left and top belong to the cell, right and bottom do not. Otherwise neighbouring
                // cells would both claim their shared edge.
                for (auto [x, y] : {std::pair{(r.left + r.right) / 2, (r.top + r.bottom) / 2},
                                    std::pair{r.left, r.top}, std::pair{r.right - 1, r.bottom - 1}}) {
                    const GridHit hit = HitTest(g, x, y);
                    ASSERT_EQ(hit.kind, GridHit::Cell) << x << "," << y;
                    EXPECT_EQ(hit.slot, slot);
                    EXPECT_EQ(hit.step, step);
                }
            }
        }
        // Outside: the header line, past the last step, below the last row, left of the grid.
        EXPECT_EQ(HitTest(g, g.labelWidth + 1, g.headerHeight - 1).kind, GridHit::Nothing);
        EXPECT_EQ(HitTest(g, GridWidth(g), g.headerHeight + 1).kind, GridHit::Nothing);
        EXPECT_EQ(HitTest(g, g.labelWidth + 1, GridHeight(g)).kind, GridHit::Nothing);
        EXPECT_EQ(HitTest(g, -1, g.headerHeight + 1).kind, GridHit::Nothing);
    }
}

TEST(SongGridTest, DragsMoveTheVelocityAndBarsShowIt) {
    struct Drag {
        int start, dy, velocity;
    };
    // The result is start - dy held to 1..127, so moving up, a negative dy, is louder: 100 with
    // -20 gives 120. The floor of 1 keeps a long drag down from turning the step off.
    const Drag drags[] = {{100, -20, 120}, {100, 30, 70}, {100, -400, 127}, {100, 400, 1}, {5, 0, 5},
                          {0, -10, 10},    {127, 2000000000, 1}, {1, -2000000000, 127}};
    for (const Drag& d : drags) EXPECT_EQ(DragVelocity(d.start, d.dy), d.velocity) << d.start << " by " << d.dy;

    EXPECT_EQ(VelocityBarHeight(0, 22), 0);
    EXPECT_EQ(VelocityBarHeight(1, 22), 3);
    EXPECT_EQ(VelocityBarHeight(127, 22), 18);
    EXPECT_EQ(VelocityBarHeight(255, 22), 18);
    int last = 0;
    for (int v = 1; v <= 127; ++v) {
        const int h = VelocityBarHeight(v, 22);
        EXPECT_GE(h, last) << "a louder step never draws lower";
        last = h;
    }
}

}  // namespace
