/*
 * Checks how the wave shaping canvas turns mouse pixels into control points and back. A press adds
 * or grabs a point, a drag moves it between its neighbours, a right click removes it, and the
 * resulting list is drawn as curve and markers. Points carry both values and a pixel position;
 * PlacePoints derives the second from the first, so lists built from values are placed before the
 * mouse is tried on them.
 */
#include "editors/WaveShapingRules.h"

#include <gtest/gtest.h>

namespace {

// The default curve: fixed end points at -1 and +1 on the diagonal.
ControlPointList Diagonal() {
    ControlPointList list;
    list.AddPoint(-1.0, -1.0, 1, 0);
    list.AddPoint(1.0, 1.0, 1, 0);
    // Empties the undo history so that the tests can count only their own edits.
    list.ClearHistory();
    return list;
}

TEST(WaveShapingRulesTest, PixelsAndValuesMapBothWays) {
    const ShapingCanvas canvas;
    ASSERT_EQ(canvas.Width(), 265);
    // A pixel stands for its centre: x = (2 * 132 + 1) / 265 - 1 = 0. Pixel 0 therefore gives
    // -264/265, not -1, and y runs the other way, with the top positive.
    EXPECT_DOUBLE_EQ(canvas.XOfPixel(132), 0.0);
    EXPECT_DOUBLE_EQ(canvas.YOfPixel(132), 0.0);
    EXPECT_LT(canvas.XOfPixel(0), -0.99);
    EXPECT_GT(canvas.YOfPixel(0), 0.99);

    ControlPointList list = Diagonal();
    canvas.PlacePoints(list);
    // The end points lie on the outer edges, so +1 falls on 265, one past the last pixel, 264.
    EXPECT_EQ(list.Points()[0]->bpPoint, (PixelPoint{0, 265}));
    EXPECT_EQ(list.Points()[1]->bpPoint, (PixelPoint{265, 0}));
    ControlPoint zero;
    // The input is given as a sample number, m_x times 44100, here 0.
    zero.m_sample = 0;
    zero.m_y = 0.0;
    EXPECT_EQ(canvas.PixelOf(zero), (PixelPoint{132, 132}));
}

TEST(WaveShapingRulesTest, APointAddedAtAPixelIsPlacedBackOnThatPixel) {
    const ShapingCanvas canvas;
    // Walks through every column. The stored sample number is cut to an integer, but a pixel is
    // about 333 samples wide and the point sits at its centre, so the cut must not move it to
    // another pixel.
    for (int px = 0; px < canvas.Width(); ++px) {
        ControlPointList list;
        const ControlPointPtr point = canvas.Press(list, {px, 264 - px});
        ASSERT_TRUE(point);
        const PixelPoint before = point->bpPoint;
        canvas.PlacePoints(list);
        EXPECT_EQ(point->bpPoint, before) << px;
        EXPECT_EQ(point->m_sample, static_cast<int>(point->m_x * 44100));
    }
}

TEST(WaveShapingRulesTest, PressAddsSortsAndGrabsOrTakesTheHitPoint) {
    const ShapingCanvas canvas;
    ControlPointList list = Diagonal();
    canvas.PlacePoints(list);
    const ControlPointPtr added = canvas.Press(list, {132, 40});
    ASSERT_TRUE(added);
    ASSERT_EQ(list.Points().size(), 3u);
    EXPECT_EQ(list.Points()[1], added);  // sorted between the end points
    EXPECT_EQ(added->bpPoint, (PixelPoint{132, 40}));
    EXPECT_DOUBLE_EQ(added->m_x, 0.0);
    // Row 40 is centred at (2 * 40 + 1) / 265 = 81/265 of the range, measured down from 1.
    EXPECT_NEAR(added->m_y, 1.0 - 81.0 / 265.0, 1e-12);
    EXPECT_EQ(list.UndoCount(), 1);

    EXPECT_EQ(canvas.Press(list, {136, 44}), added);  // within the hit box: grabbed, nothing added
    EXPECT_EQ(list.Points().size(), 3u);
    // On the column of a point but outside its hit box: nothing is added there.
    EXPECT_EQ(canvas.Press(list, {132, 200}), nullptr);
    EXPECT_EQ(list.Points().size(), 3u);
    // Neither grabbing a point nor a refused press leaves an undo step.
    EXPECT_EQ(list.UndoCount(), 1);

    // Points may go before the first point and after the last.
    ControlPointList inner;
    // This list has no end points, and the presses come out of order to show that each new point
    // is sorted in.
    canvas.Press(inner, {100, 100});
    canvas.Press(inner, {150, 100});
    canvas.Press(inner, {20, 200});
    canvas.Press(inner, {250, 30});
    ASSERT_EQ(inner.Points().size(), 4u);
    EXPECT_EQ(inner.Points().front()->bpPoint.x, 20);
    EXPECT_EQ(inner.Points().back()->bpPoint.x, 250);
}

TEST(WaveShapingRulesTest, DraggedPointsStayBetweenTheirNeighboursAndKeepFixedAxes) {
    const ShapingCanvas canvas;
    // An inner point dragged past its right neighbour stops one pixel short, at 179 for a
    // neighbour at 180, yet takes that neighbour's sample. In the other blocked cases it lands on
    // the neighbour's own column.
    struct Case {
        const char* name;
        int grabbed;          // index in a list with points at columns 20, 100, 180
        int fixedX, fixedY;
        PixelPoint cursor;
        PixelPoint expected;
        int sampleFrom;       // -1: from the cursor; otherwise the index whose input it takes
    } cases[] = {
        {"free move", 1, 0, 0, {120, 60}, {120, 60}, -1},
        {"past the right neighbour", 1, 0, 0, {200, 60}, {179, 60}, 2},
        {"past the left neighbour", 1, 0, 0, {5, 60}, {20, 60}, 0},
        {"first past the second", 0, 0, 0, {150, 60}, {100, 60}, 1},
        {"last past the previous", 2, 0, 0, {50, 60}, {100, 60}, 1},
        {"fixed in x moves only up and down", 1, 1, 0, {120, 60}, {100, 60}, -2},
        {"fixed in y moves only sideways", 1, 0, 1, {120, 60}, {120, 130}, -1},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh list, because a drag changes the point for good.
        ControlPointList list;
        for (int px : {20, 100, 180}) canvas.Press(list, {px, 130});
        ControlPointPtr point = list.Points()[c.grabbed];
        point->bFixedX = c.fixedX;
        point->bFixedY = c.fixedY;
        const int sampleBefore = point->m_sample;
        const double yBefore = point->m_y;
        canvas.Drag(list, point, c.cursor);
        EXPECT_EQ(point->bpPoint, c.expected) << c.name;
        // A sampleFrom of -2 reaches the last branch: the point is fixed in x, so its sample has
        // to stay as it was.
        if (c.sampleFrom >= 0)
            EXPECT_EQ(point->m_sample, list.Points()[c.sampleFrom]->m_sample) << c.name;
        else if (c.sampleFrom == -1)
            EXPECT_DOUBLE_EQ(point->m_x, canvas.XOfPixel(c.cursor.x)) << c.name;
        else
            EXPECT_EQ(point->m_sample, sampleBefore) << c.name;
        // Height follows the cursor even when the column is blocked by a neighbour; only the fixed
        // flag holds it.
        if (c.fixedY)
            EXPECT_EQ(point->m_y, yBefore) << c.name;
        else
            EXPECT_DOUBLE_EQ(point->m_y, canvas.YOfPixel(c.cursor.y)) << c.name;
    }
}

TEST(WaveShapingRulesTest, RightClickRemovesFreePointsOnly) {
    const ShapingCanvas canvas;
    ControlPointList list = Diagonal();
    canvas.PlacePoints(list);
    canvas.Press(list, {132, 132});
    ASSERT_EQ(list.Points().size(), 3u);
    // The click is near the end point at {0, 265}, so it is the fixed flag that refuses it, not a
    // miss.
    EXPECT_FALSE(canvas.Remove(list, {2, 262}));     // a fixed end point
    EXPECT_FALSE(canvas.Remove(list, {60, 20}));     // nothing there
    EXPECT_EQ(list.Points().size(), 3u);
    EXPECT_TRUE(canvas.Remove(list, {130, 135}));
    EXPECT_EQ(list.Points().size(), 2u);
    // One step for the added point and one for its removal; the two refused clicks count for
    // nothing.
    EXPECT_EQ(list.UndoCount(), 2);
}

TEST(WaveShapingRulesTest, CurveIsTheEnginesSplineWithinTheCanvas) {
    const ShapingCanvas canvas;
    ControlPointList list = Diagonal();
    canvas.PlacePoints(list);
    const std::vector<PixelPoint> diagonal = canvas.CurvePixels(list);
    ASSERT_EQ(diagonal.size(), 100u);
    EXPECT_EQ(diagonal.front(), (PixelPoint{0, 264}));  // the point at 265 is held inside
    EXPECT_EQ(diagonal.back(), (PixelPoint{264, 0}));
    // Points on the diagonal have x + y = 265; the margin of 2 absorbs rounding to pixels.
    for (const PixelPoint& p : diagonal) EXPECT_NEAR(p.x + p.y, 265, 2);

    // A duplicate point adds nothing to the curve.
    ControlPointList withDuplicate = Diagonal();
    canvas.PlacePoints(withDuplicate);
    canvas.Press(withDuplicate, {100, 60});
    ControlPointList without = withDuplicate;
    // A separate object with the same values, inserted next to the original. Two points at one
    // input would leave the spline a segment of zero width, so the curve has to come out the same
    // as without the twin.
    ControlPointPtr twin = std::make_shared<ControlPoint>(*withDuplicate.Points()[1]);
    ControlPointVector points = withDuplicate.Points();
    points.insert(points.begin() + 1, twin);
    withDuplicate.SetPoints(points);
    canvas.PlacePoints(without);
    canvas.PlacePoints(withDuplicate);
    const std::vector<PixelPoint> a = canvas.CurvePixels(withDuplicate), b = canvas.CurvePixels(without);
    ASSERT_EQ(a.size(), 100u);
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]) << k;

    ControlPointList single;
    canvas.Press(single, {50, 50});
    EXPECT_TRUE(canvas.CurvePixels(single).empty());  // one point: its marker only
}

TEST(WaveShapingRulesTest, ReadOutAndTinyCanvases) {
    const ShapingCanvas canvas;
    EXPECT_EQ(canvas.ReadOut({132, 132}), L"X: 0.000, Y: 0.000");
    // Outer pixel centres are 264/265 from the middle, which rounds to 0.996.
    EXPECT_EQ(canvas.ReadOut({0, 0}), L"X: -0.996, Y: 0.996");
    EXPECT_EQ(canvas.ReadOut({264, 264}), L"X: 0.996, Y: -0.996");

    // A side of 0 or 1 pixel gives no usable scale. Each operation then has to leave the list
    // alone and return an empty result.
    for (const ShapingCanvas tiny : {ShapingCanvas(0, 0), ShapingCanvas(1, 265), ShapingCanvas(265, 1)}) {
        ControlPointList list = Diagonal();
        const PixelPoint before = list.Points()[0]->bpPoint;
        tiny.PlacePoints(list);
        EXPECT_EQ(list.Points()[0]->bpPoint, before);
        EXPECT_EQ(tiny.Press(list, {0, 0}), nullptr);
        EXPECT_EQ(list.Points().size(), 2u);
        EXPECT_TRUE(tiny.CurvePixels(list).empty());
        EXPECT_EQ(tiny.ReadOut({0, 0}), L"");
    }
}

TEST(WaveShapingRulesTest, MarkersFollowTheRoleAndTheFixedFlags) {
    // For type 4 either fixed flag turns cyan into green; the other types are tried with both
    // flags clear. Type 16 gets no marker.
    struct Case {
        int type, fixedX, fixedY;
        PointMarker expected;
    } cases[] = {
        {4, 0, 0, PointMarker::Cyan},   {4, 1, 0, PointMarker::Green},  {4, 0, 1, PointMarker::Green},
        {2, 0, 0, PointMarker::Green},  {8, 0, 0, PointMarker::Yellow}, {32, 0, 0, PointMarker::Red},
        {128, 0, 0, PointMarker::Magenta}, {16, 0, 0, PointMarker::None},
    };
    for (const Case& c : cases) {
        ControlPoint point;
        point.Type = c.type;
        point.bFixedX = c.fixedX;
        point.bFixedY = c.fixedY;
        EXPECT_EQ(MarkerOf(point), c.expected) << c.type;
    }
}

}  // namespace
