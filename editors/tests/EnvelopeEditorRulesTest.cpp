/*
 * Checks the envelope editor's arithmetic and editing rules without a window. A PaneMapping turns
 * samples and values into pixels and back; the axis, curve and text functions take that mapping,
 * and an EditSession uses it to turn mouse positions into changes of a ControlPointList. The
 * session keeps the grabbed point from MouseDown until MouseUp, while points and undo history live
 * in the list, so the editing tests depend on the order of their calls. Most expected numbers come
 * from the one 600 × 300 pane built by Mapping, and changing its size or margins shifts them.
 */
#include "editors/EnvelopeEditorRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace envelope;

namespace {

// Passed to MouseMove as the value ceiling where a test wants no ceiling to interfere.
constexpr double kHuge = std::numeric_limits<double>::max();

// A 600 × 300 pane: plot 500 × 240 pixels from (50, 30); at 2 s, 176.4 samples per pixel.
PaneMapping Mapping(ValueRange range, int offset = 0, double scale = 2.0) {
    // Samples per pixel are the shown seconds times 44100 divided by the plot width: 2 × 44100 /
    // 500 = 176.4. The margins take 100 pixels of the width and 60 of the height. A refused Update
    // fails the calling test but does not stop it.
    PaneMapping m;
    EXPECT_TRUE(m.Update(600, 300, scale, offset, range));
    return m;
}

// Fills a point directly and appends it, so none of the session's snapping or neighbour rules
// apply. The returned pointer is the object handed to the list.
ControlPointPtr Point(ControlPointList& list, int sample, double value, int fixedX = 0, int fixedY = 0) {
    auto p = std::make_shared<ControlPoint>();
    p->m_sample = sample;
    p->m_y = value;
    p->bFixedX = fixedX;
    p->bFixedY = fixedY;
    list.AppendPoint(p);
    return p;
}

// The default amplifier envelope's shape: fixed in time at 0, fixed in value at 1 s.
ControlPointList Amplifier() {
    ControlPointList list;
    list.m_bEnvelope = true;
    Point(list, 0, 1.0, 1, 0);
    // 44100 is not a multiple of 16 and stays as given, because only times that come from a pixel
    // are snapped. Later expectations such as 44100 - 22048 rely on this.
    Point(list, 44100, 0.001, 0, 1);
    return list;
}

}  // namespace

// One wheel notch of 120 moves the index by one entry, and the first and last entries hold: index
// 0 stays 0 and index 13 stays 13 instead of leaving the table.
TEST(EnvelopeTimeScale, TableWheelAndLabelFormats) {
    EXPECT_EQ(kTimeScales[kDefaultTimeScale].seconds, 2.0);
    EXPECT_EQ(kTimeScales[kDefaultTimeScale].gridStep, 0.5);
    EXPECT_STREQ(kTimeScales[0].label, L"0.5ms");
    EXPECT_STREQ(kTimeScales[13].label, L"10s");
    EXPECT_EQ(WheelTimeScale(11, -120), 10);
    EXPECT_EQ(WheelTimeScale(11, 120), 12);
    EXPECT_EQ(WheelTimeScale(0, -120), 0);
    EXPECT_EQ(WheelTimeScale(13, 120), 13);
    // Each scale labels its own grid step with its own format.
    const wchar_t* expected[kTimeScaleCount] = {L"0.0001", L"0.0002", L"0.0005", L"0.001", L"0.002", L"0.005", L"0.01",
                                                L"0.02",   L"0.05",   L"0.1",    L"0.2",   L"0.5",   L"1",    L"2"};
    for (int i = 0; i < kTimeScaleCount; ++i)
        EXPECT_EQ(TimeAxisLabel(kTimeScales[i].seconds, kTimeScales[i].gridStep), expected[i]) << i;
}

TEST(EnvelopeScroll, LastPositionShowsTheLastFullPage) {
    // The last position is 88200 - 8820 = 79380, a tenth of the 88200-sample range before its end.
    // A request for 88200 itself is therefore pulled back to 79380.
    EXPECT_EQ(kScrollLastPosition, 79380);
    EXPECT_EQ(ClampScrollPosition(-5), 0);
    EXPECT_EQ(ClampScrollPosition(88200), 79380);
    EXPECT_EQ(ClampScrollPosition(1000), 1000);
}

TEST(EnvelopeMapping, TimeAndPixelBothWays) {
    const PaneMapping m = Mapping(kLowerDefaultRange);
    EXPECT_DOUBLE_EQ(m.SamplesPerPixel(), 176.4);
    // Subtract the scroll offset, divide by 176.4 and add the left margin of 50: with offset 8820,
    // sample 22050 gives 13230 / 176.4 = 75, so x = 125.
    struct Case { int offset; double sample; double x; } cases[] = {
        {0, 0, 50}, {0, 44100, 300}, {0, 88200, 550}, {8820, 8820, 50}, {8820, 22050, 125}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(Mapping(kLowerDefaultRange, c.offset).SampleToX(c.sample), c.x);
    // Stored times snap to the 16-sample grid after truncating the pixel's sample count.
    struct Stored { int offset; int x; int sample; } stored[] = {
        {0, 50, 0}, {0, 51, 176}, {0, 52, 352}, {0, 300, 44096}, {8820, 50, 8816}, {0, 40, -1760}};
    for (const Stored& s : stored) {
        const int sample = Mapping(kLowerDefaultRange, s.offset).XToStoredSample(s.x);
        EXPECT_EQ(sample, s.sample) << s.x;
        EXPECT_EQ(sample % 16, 0);
    }
    // Unlike the stored sample, the time in seconds is held to the visible span: x = 40 gives the
    // start and x = 700 the end of the 2 s.
    EXPECT_DOUBLE_EQ(m.XToSeconds(40), 0.0);
    EXPECT_DOUBLE_EQ(m.XToSeconds(700), 2.0);
    EXPECT_DOUBLE_EQ(m.XToSeconds(300), 1.0);
    // Blocks are numbered by rounding to the nearest multiple of 16, halves upward: 24 is one and
    // a half blocks and counts as 2, while 23 counts as 1.
    EXPECT_EQ(BlockIndex(24), 2);
    EXPECT_EQ(BlockIndex(23), 1);
}

TEST(EnvelopeMapping, ValueAndPixelOnBothAxes) {
    // Both default ranges cover five decades in 240 pixels, 48 pixels per decade. In the upper
    // range 100 lies three decades above 0.1, so y = 270 - 144 = 126. On the linear axis 0.75 is
    // halfway between 0.5 and 1, so y = 150. The expected rows are whole numbers, which lets the
    // way back through an int row return the same value.
    struct Case { ValueRange range; double value; double y; } cases[] = {
        {kUpperDefaultRange, 0.1, 270}, {kUpperDefaultRange, 10000, 30}, {kUpperDefaultRange, 1, 222},
        {kUpperDefaultRange, 100, 126}, {kLowerDefaultRange, 1, 30},     {kLowerDefaultRange, 0.001, 174},
        {{0.5, 1.0, false}, 0.75, 150}, {{0.00001, 1.0, false}, 1.0, 30},
    };
    for (const Case& c : cases) {
        const PaneMapping m = Mapping(c.range);
        EXPECT_NEAR(m.ValueToY(c.value), c.y, 1e-9) << c.value;
        double back = 0.0;
        ASSERT_TRUE(m.YToValue(static_cast<int>(c.y), back));
        EXPECT_NEAR(back, c.value, 1e-9 * c.value) << c.value;
    }
    // On the log axis the rows outside the plot have no value; the linear axis holds its ends.
    double v = 0.0;
    EXPECT_FALSE(Mapping(kUpperDefaultRange).YToValue(29, v));
    EXPECT_FALSE(Mapping(kUpperDefaultRange).YToValue(271, v));
    // Row 400 is far below the plot, yet the linear axis answers with its bottom bound. A caller
    // must look at the result of YToValue only for the log axis here, where rows 29 and 271 are
    // refused.
    ASSERT_TRUE(Mapping({0.5, 1.0, false}).YToValue(400, v));
    EXPECT_DOUBLE_EQ(v, 0.5);
    ASSERT_TRUE(Mapping({0.00001, 1.0, false}).YToValue(270, v));
    EXPECT_DOUBLE_EQ(v, 0.00001);
}

TEST(EnvelopeMapping, TooSmallPlotKeepsTheLastGeometry) {
    PaneMapping fresh;
    // With 100 pixels of margin a width of 101 leaves a plot one pixel wide, which is refused. 102
    // × 62 leaves 2 × 2 and is the smallest size accepted here. Until an Update succeeds the
    // mapping is invalid and the curve is empty.
    EXPECT_FALSE(fresh.Update(101, 300, 2.0, 0, kLowerDefaultRange));
    EXPECT_FALSE(fresh.Update(0, 0, 2.0, 0, kLowerDefaultRange));
    EXPECT_FALSE(fresh.Valid());
    EXPECT_TRUE(CurvePolyline(Amplifier(), fresh).empty());
    EXPECT_TRUE(fresh.Update(102, 62, 2.0, 0, kLowerDefaultRange));
    PaneMapping m = Mapping(kLowerDefaultRange);
    // A refused Update must leave the earlier geometry untouched, so a pane shrunk for a moment
    // still has a usable mapping of 500 pixels and 176.4 samples per pixel.
    EXPECT_FALSE(m.Update(80, 40, 2.0, 0, kLowerDefaultRange));
    EXPECT_TRUE(m.Valid());
    EXPECT_EQ(m.PlotWidth(), 500);
    EXPECT_DOUBLE_EQ(m.SamplesPerPixel(), 176.4);
}

TEST(EnvelopeAxes, LogarithmicDecadesAndLabels) {
    const auto upper = ValueAxisLines(Mapping(kUpperDefaultRange), true);
    // Five decades with nine lines each make 45, and the top bound adds one. Only the six powers
    // of ten are solid and labelled.
    ASSERT_EQ(upper.size(), 46u);  // 0.1 … 9000 and the top bound
    std::vector<std::wstring> labels;
    int solid = 0;
    for (const AxisLine& line : upper) {
        if (!line.label.empty()) labels.push_back(line.label);
        solid += line.solid;
    }
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"0.10", L"  1", L" 10", L"100", L"1k", L"10k"}));
    EXPECT_EQ(solid, 6);
    EXPECT_EQ(upper.front().pixel, 270);
    EXPECT_EQ(upper.back().pixel, 30);

    labels.clear();
    for (const AxisLine& line : ValueAxisLines(Mapping(kLowerDefaultRange), false))
        if (!line.label.empty()) labels.push_back(line.label);
    EXPECT_EQ(labels, (std::vector<std::wstring>{L"1E-05", L"1E-04", L"1E-03", L"0.01", L"0.10", L"1.00"}));
    // A bottom bound of 0.5 counts its decade from 0.1: lines 0.5 … 0.9 and 1.
    EXPECT_EQ(ValueAxisLines(Mapping({0.5, 1.0, true}), false).size(), 6u);
    EXPECT_STREQ(ValueAxisTitle(Mapping(kUpperDefaultRange), true), L"Frequency");
    EXPECT_STREQ(ValueAxisTitle(Mapping(kLowerDefaultRange), false), L"Level");
}

TEST(EnvelopeAxes, LinearStepsFollowTheTopBound) {
    // The step follows the top bound and is added to the bottom bound without rounding: a top of
    // 10000 gives a step of 1000, so the second line of a range from 0.1 reads 1000.1000. For 0.5
    // to 1 the step is 0.1, which leaves six lines.
    struct Case { double lo, hi; size_t lines; const wchar_t* second; } cases[] = {
        {0.5, 1.0, 6, L"0.6000"}, {0.1, 10.0, 11, L"1.1000"}, {0.1, 10000.0, 11, L"1000.1000"}, {0.01, 100.0, 11, L"10.0100"},
        {0.00001, 1.0, 11, L"0.1000"}};
    for (const Case& c : cases) {
        const auto lines = ValueAxisLines(Mapping({c.lo, c.hi, false}), true);
        ASSERT_EQ(lines.size(), c.lines) << c.hi;
        EXPECT_EQ(lines[1].label, c.second);
    }
    EXPECT_EQ(ValueAxisLines(Mapping({0.00001, 1.0, false}), false).back().label, L"1.0000");
    EXPECT_STREQ(ValueAxisTitle(Mapping({0.1, 10000.0, false}), true), L"Level");
}

TEST(EnvelopeAxes, TimeGridFromTheOffsetToTheRightEdge) {
    auto pixels = [](const std::vector<AxisLine>& lines) {
        std::vector<int> out;
        for (const AxisLine& l : lines) out.push_back(l.pixel);
        return out;
    };
    EXPECT_EQ(pixels(TimeGridLines(Mapping(kLowerDefaultRange), 0.5)), (std::vector<int>{50, 175, 300, 425, 550}));
    const auto scrolled = TimeGridLines(Mapping(kLowerDefaultRange, 8820), 0.5);
    EXPECT_EQ(pixels(scrolled), (std::vector<int>{125, 250, 375, 500}));
    EXPECT_EQ(scrolled.front().label, L"0.5");
    const auto fine = TimeGridLines(Mapping(kLowerDefaultRange, 0, 0.0005), 0.0001);
    ASSERT_EQ(fine.size(), 6u);
    EXPECT_EQ(fine[1].label, L"0.0001");
}

TEST(EnvelopePitchLimit, NyquistMultiplierIsSafeForAnyNoteAndDetune) {
    // The limit is 22050 Hz divided by the note's frequency, cut to a whole number: note 69 is 440
    // Hz and 22050 / 440 = 50.1 gives 50. Note -1000 gives the result of note 0, about 8.18 Hz. A
    // huge detune counts as one octave, which halves the limit to 25 or doubles it to 100, and a
    // NaN detune counts as none.
    struct Case { int note; double detune; int limit; } cases[] = {
        {69, 0.0, 50}, {60, 0.0, 84}, {127, 0.0, 1}, {-1000, 0.0, 2696}, {1000, 0.0, 1},
        {69, 1e300, 25}, {69, -1e300, 100}, {69, std::nan(""), 50}};
    for (const Case& c : cases) EXPECT_EQ(PitchLimit(c.note, c.detune), c.limit) << c.note << " " << c.detune;
    const PaneMapping upper = Mapping(kUpperDefaultRange);
    // 50 lies about 2.7 decades above the bottom bound of 0.1, so the band's edge is 270 - 2.7 ×
    // 48, which rounds to 140.
    EXPECT_EQ(PitchLimitY(upper, 50), 140);
    EXPECT_EQ(PitchLimitY(upper, 100000), 30);  // above the top: no band
    EXPECT_EQ(PitchLimitY(upper, 0), 270);      // the whole plot
}

TEST(EnvelopeDrawing, ExponentialSegmentsAndMarkers) {
    // Values run exponentially between two points, so the middle of 1.0 and 0.01 is 0.1 and not
    // 0.505.
    EXPECT_NEAR(SegmentValue(0, 1.0, 100, 0.01, 50), 0.1, 1e-12);
    // Zero has no logarithm, so a zero end point is taken as 0.00001. Where both points share one
    // sample, the later value is returned and no division by a zero length takes place.
    EXPECT_NEAR(SegmentValue(0, 0.0, 100, 1.0, 0), 0.00001, 1e-15);
    EXPECT_DOUBLE_EQ(SegmentValue(10, 0.5, 10, 0.25, 10), 0.25);

    // On a linear axis the segment is drawn column by column through v(t) = 10^(a·t + b).
    ControlPointList list;
    Point(list, 0, 1.0);
    Point(list, 44100, 0.01);
    const PaneMapping linear = Mapping({0.00001, 1.0, false});
    const auto curve = CurvePolyline(list, linear);
    // The segment covers columns 50 to 300 inclusive, hence 251 points. Index 125 is column 175,
    // halfway in time, where the value is 0.1; one pixel of tolerance allows for rounding to a
    // row.
    ASSERT_EQ(curve.size(), 251u);
    EXPECT_EQ(curve.front().x, 50);
    EXPECT_EQ(curve.back().x, 300);
    EXPECT_EQ(curve[125].x, 175);
    EXPECT_NEAR(curve[125].y, linear.ValueToY(0.1), 1.0);
    // On the log axis it is the straight line through the points.
    EXPECT_EQ(CurvePolyline(list, Mapping(kLowerDefaultRange)).size(), 2u);

    ControlPoint p;
    // Type is compared as a whole value: 5 contains the bit of 4 and still gets no marker. For
    // types 4 and 8, being fixed in either coordinate takes precedence and turns the marker green.
    struct Case { int type, fixedX, fixedY; Marker marker; } cases[] = {
        {4, 0, 0, Marker::Cyan},   {4, 1, 0, Marker::Green}, {8, 0, 1, Marker::Green}, {2, 0, 0, Marker::Green},
        {8, 0, 0, Marker::Yellow}, {32, 0, 0, Marker::Red},  {128, 0, 0, Marker::Magenta}, {5, 0, 0, Marker::None}};
    for (const Case& c : cases) {
        p.Type = c.type;
        p.bFixedX = c.fixedX;
        p.bFixedY = c.fixedY;
        EXPECT_EQ(MarkerOf(p), c.marker) << c.type;
    }
}

TEST(EnvelopeTexts, TooltipAndReadout) {
    ControlPoint p;
    p.m_sample = 22050;
    p.m_y = 0.8;
    EXPECT_EQ(TooltipText(p), L"0.5000, 0.8000");
    p.m_sample = 0;
    EXPECT_EQ(TooltipText(p), L"0.0000, 0.8000");
    // The readout shows the unsnapped time under the mouse: x = 300 reads 44100.0 samples,
    // although a click there would store 44096. A position outside the plot, such as y = 10 above
    // its top at 30, gives an empty text.
    EXPECT_EQ(ReadoutText(Mapping(kUpperDefaultRange), true, 300, 222),
              L"X: 300, Y: 222,    Time: 1.00000 (44100.0 sample), Freq: 1.000");
    EXPECT_EQ(ReadoutText(Mapping(kLowerDefaultRange), false, 50, 30),
              L"X: 50, Y: 30,    Time: 0.00000 (0.0 sample), Level: 1.000");
    EXPECT_EQ(ReadoutText(Mapping(kLowerDefaultRange), false, 100, 10), L"");
}

TEST(EnvelopeLists, ChoosingAndPreparing) {
    PartialParam partial;
    PrepareLists(partial, 4);
    EXPECT_EQ(partial.m_pitchEnv.m_controlPoints.m_envID, CURVE_PITCH);
    EXPECT_EQ(partial.m_vcaParam.m_envParam.m_controlPoints.m_envID, CURVE_VCA);
    EXPECT_EQ(partial.m_vcfParam.m_VCFFcEnv.m_controlPoints.m_color, 0x00FFBF00u);
    EXPECT_EQ(partial.m_oscVcaParam.m_controlPoints.m_color, 0x007280FAu);
    // The flag picks the upper or lower pane and the number the envelope within it. Choosing one
    // clears the active mark of the other in that pane: index 1 below is the VCA, index 0 above is
    // the pitch.
    ChooseEnvelope(partial, false, 1);
    EXPECT_FALSE(partial.m_oscVcaParam.m_controlPoints.m_bActive);
    EXPECT_TRUE(partial.m_vcaParam.m_envParam.m_controlPoints.m_bActive);
    ChooseEnvelope(partial, true, 0);
    EXPECT_TRUE(partial.m_pitchEnv.m_controlPoints.m_bActive);
    EXPECT_FALSE(partial.m_vcfParam.m_VCFFcEnv.m_controlPoints.m_bActive);
    partial.m_vcfParam.m_VCFFcEnv.m_controlPoints.Do();
    partial.m_pitchEnv.m_controlPoints.Do();
    ClearEnvelopeHistories(partial);
    EXPECT_EQ(partial.m_vcfParam.m_VCFFcEnv.m_controlPoints.UndoCount(), 0);
    EXPECT_EQ(partial.m_pitchEnv.m_controlPoints.UndoCount(), 0);
}

// ---- Editing ----

TEST(EnvelopeEditing, ClickBetweenPointsAddsASnappedPointAndGrabsIt) {
    ControlPointList list = Amplifier();
    const PaneMapping m = Mapping(kLowerDefaultRange);
    EditSession session;
    const auto down = session.MouseDown(list, m, 175, 150, false, false);
    EXPECT_TRUE(down.confine);
    EXPECT_TRUE(down.historyChanged);
    ASSERT_EQ(list.Points().size(), 3u);
    const ControlPoint& added = *list.Points()[1];
    // x = 175 is 125 × 176.4 = 22050 samples, snapped down to 1378 × 16 = 22048. Row 150 is 120
    // pixels, or 2.5 decades, below the top value of 1.
    EXPECT_EQ(added.m_sample, 22048);
    EXPECT_EQ(added.Type, CP_ROLE_NORMAL);
    EXPECT_NEAR(added.m_y, std::pow(10.0, -2.5), 1e-12);
    // Adding and grabbing form one history entry, so a single Undo takes back the new point
    // together with any drag that follows in the same press.
    EXPECT_EQ(list.UndoCount(), 1);
    EXPECT_EQ(session.Grabbed(), list.Points()[1]);
    EXPECT_TRUE(session.Dragging());
}

TEST(EnvelopeEditing, ClicksThatAddNothing) {
    const PaneMapping m = Mapping(kLowerDefaultRange);
    // The first case is in the first point's time block but far from its marker at y = 30, so it
    // neither grabs nor adds. None of these refused clicks may leave a history entry, or Undo
    // would appear to do nothing.
    struct Case { const char* what; int x, y; bool shift; } cases[] = {
        {"on the first point's block", 50, 150, false},
        {"after a last point fixed in value", 400, 150, false},
        {"outside the plot", 20, 150, false},
        {"below the plot", 175, 290, false},
    };
    for (const Case& c : cases) {
        ControlPointList list = Amplifier();
        EditSession session;
        session.MouseDown(list, m, c.x, c.y, c.shift, false);
        EXPECT_EQ(list.Points().size(), 2u) << c.what;
        EXPECT_EQ(list.UndoCount(), 0) << c.what;
    }
    // Left of the first point.
    ControlPointList late;
    Point(late, 4410, 1.0);
    Point(late, 44100, 0.1);
    EditSession session;
    session.MouseDown(late, m, 55, 150, false, false);
    EXPECT_EQ(late.Points().size(), 2u);
    // Neighbours one block apart leave no block between them, at any scale.
    ControlPointList tight;
    Point(tight, 0, 1.0);
    Point(tight, 16, 0.5);
    const PaneMapping fine = Mapping(kLowerDefaultRange, 0, 0.0005);
    // At this scale the whole plot spans about 22 samples, so a click can only snap to block 0 or
    // 16, and both are taken. The sweep covers the full width to show that no pixel slips past the
    // check.
    for (int x = 50; x <= 550; x += 5) session.MouseDown(tight, fine, x, 150, false, false);
    EXPECT_EQ(tight.Points().size(), 2u);
    // Without a fixed last point there is room after it.
    ControlPointList open;
    Point(open, 0, 1.0, 1, 0);
    Point(open, 4410, 0.5);
    session.MouseDown(open, m, 400, 150, false, false);
    EXPECT_EQ(open.Points().size(), 3u);
}

TEST(EnvelopeEditing, ShiftMakesTheOneSustainPointAndCtrlTheAttackArea) {
    ControlPointList list = Amplifier();
    const PaneMapping m = Mapping(kLowerDefaultRange);
    EditSession session;
    session.MouseDown(list, m, 175, 150, true, true);
    ASSERT_EQ(list.Points().size(), 3u);
    EXPECT_EQ(list.FindSustain(), 1);
    EXPECT_EQ(list.Points()[1]->AttackArea, 1);
    EXPECT_EQ(list.Points()[2]->Release, 1);
    // Points after the sustain point are marked as release and store their distance from it. The
    // second point was snapped to 22048, so the distance is 22052.
    EXPECT_EQ(list.Points()[2]->m_relSample, 44100 - 22048);
    session.MouseUp();
    // A second shift-click adds nothing; a ctrl-click on a point moves the attack area to it.
    session.MouseDown(list, m, 250, 150, true, false);
    EXPECT_EQ(list.Points().size(), 3u);
    session.MouseDown(list, m, 50, 30, false, true);
    EXPECT_EQ(list.Points()[0]->AttackArea, 1);
    EXPECT_EQ(list.Points()[1]->AttackArea, 0);
    EXPECT_EQ(list.UndoCount(), 2);  // the add and the Do before the grab
}

TEST(EnvelopeEditing, DragStaysBetweenNeighboursAndKeepsFixedCoordinates) {
    ControlPointList list = Amplifier();
    const PaneMapping m = Mapping(kLowerDefaultRange);
    EditSession session;
    session.MouseDown(list, m, 175, 150, false, false);
    ControlPointPtr grabbed = session.Grabbed();
    // Column 200 is 26460 samples and is stored as 26448; row 126 is two decades below 1, hence
    // 0.01.
    EXPECT_TRUE(session.MouseMove(list, m, 200, 126, kHuge));
    EXPECT_EQ(grabbed->m_sample, m.XToStoredSample(200));
    EXPECT_NEAR(grabbed->m_y, 0.01, 1e-12);
    EXPECT_EQ(grabbed->bpPoint.y, 126);
    // Not past the next point (1 s = x 300), not onto the first one, not above the plot.
    EXPECT_FALSE(session.MouseMove(list, m, 320, 100, kHuge));
    EXPECT_FALSE(session.MouseMove(list, m, 50, 100, kHuge));
    EXPECT_FALSE(session.MouseMove(list, m, 220, 10, kHuge));
    EXPECT_EQ(grabbed->m_sample, m.XToStoredSample(200));
    // A ceiling (the pitch limit) holds the value below it.
    EXPECT_FALSE(session.MouseMove(list, m, 220, 60, 0.1));
    session.MouseUp();
    EXPECT_FALSE(session.MouseMove(list, m, 230, 100, kHuge));

    // The first point is fixed in time: only its value moves.
    session.MouseDown(list, m, 50, 30, false, false);
    EXPECT_TRUE(session.MouseMove(list, m, 52, 78, kHuge));
    EXPECT_EQ(list.Points()[0]->m_sample, 0);
    EXPECT_NEAR(list.Points()[0]->m_y, 0.1, 1e-12);
    session.MouseUp();
    // The last point is fixed in value: only its time moves.
    session.MouseDown(list, m, 300, 174, false, false);
    EXPECT_TRUE(session.MouseMove(list, m, 400, 100, kHuge));
    EXPECT_EQ(list.Points()[2]->m_sample, m.XToStoredSample(400));
    EXPECT_DOUBLE_EQ(list.Points()[2]->m_y, 0.001);
    // One entry for the added point and one for each of the two later grabs. Mouse moves add none,
    // so Undo steps back over a whole drag.
    EXPECT_EQ(list.UndoCount(), 3);
}

TEST(EnvelopeEditing, MovingKeepsReleaseTimesRelativeToTheSustainPoint) {
    ControlPointList list = Amplifier();
    const PaneMapping m = Mapping(kLowerDefaultRange);
    EditSession session;
    session.MouseDown(list, m, 175, 150, true, false);
    session.MouseUp();
    session.MouseDown(list, m, 300, 174, false, false);
    ASSERT_TRUE(session.MouseMove(list, m, 425, 174, kHuge));
    // Column 425 is stored as sample 66144, so the distance to the sustain point becomes 44096.
    // Moving a point must refresh this stored distance, which otherwise would still describe the
    // old place.
    EXPECT_EQ(list.Points()[2]->m_relSample, list.Points()[2]->m_sample - 22048);
    EXPECT_EQ(list.Points()[1]->m_relSample, 0);
}

TEST(EnvelopeEditing, RightClickDeletesOnlyFreePoints) {
    ControlPointList list = Amplifier();
    const PaneMapping m = Mapping(kLowerDefaultRange);
    EditSession session;
    session.MouseDown(list, m, 175, 150, true, false);
    session.MouseUp();
    EXPECT_FALSE(session.RightDown(list, 50, 30));    // fixed in time
    EXPECT_FALSE(session.RightDown(list, 300, 174));  // fixed in value
    EXPECT_FALSE(session.RightDown(list, 100, 100));  // nothing there
    // The three refused right-clicks leave only the entry made when the point was added. The
    // accepted one is a pixel off the marker in both directions, so a hit needs no exact position.
    EXPECT_EQ(list.UndoCount(), 1);
    EXPECT_TRUE(session.RightDown(list, 176, 151));
    EXPECT_EQ(list.Points().size(), 2u);
    EXPECT_EQ(list.UndoCount(), 2);
    EXPECT_EQ(list.Points()[1]->Release, 0);  // the sustain point went with it
}

TEST(EnvelopeEditing, AnUndoDuringADragEndsIt) {
    ControlPointList list = Amplifier();
    const PaneMapping m = Mapping(kLowerDefaultRange);
    EditSession session;
    session.MouseDown(list, m, 175, 150, false, false);
    // The undo takes the grabbed point out of the list while the session still holds it. The next
    // MouseMove has to notice this and drop the grab, since moving the point would no longer
    // change the envelope.
    list.Undo();
    EXPECT_FALSE(session.MouseMove(list, m, 200, 126, kHuge));
    EXPECT_FALSE(session.Dragging());
    EXPECT_EQ(list.Points().size(), 2u);
}

// A list of one point is a level the note keeps throughout: it is drawn from the point to the
// plot's right edge, on both axes. So is the last value of a pitch, cutoff or oscillator level;
// a VCA envelope of several points ends its partial at the last point unless that is the sustain
// point.
TEST(EnvelopeDrawing, ALevelHeldAfterTheLastPointRunsToThePlotsRightEdge) {
    ControlPointList one;
    Point(one, 0, 0.5, 1, 0);
    for (const ValueRange& range : {kLowerDefaultRange, ValueRange{0.00001, 1.0, false}}) {
        const PaneMapping m = Mapping(range);
        const int y = static_cast<int>(std::lround(m.ValueToY(0.5)));
        EXPECT_EQ(CurvePolyline(one, m).size(), 1u);  // nothing to draw between points
        const auto held = CurvePolyline(one, m, true);
        ASSERT_EQ(held.size(), 2u);
        EXPECT_EQ(held[0], (PixelPoint{50, y}));
        // The run ends at 551, one past the plot's last column of 50 + 500 = 550.
        EXPECT_EQ(held[1], (PixelPoint{551, y}));
    }
    // A last point beyond the right edge needs no run of its own.
    ControlPointList beyond = Amplifier();
    // Three seconds lie at x = 800, already to the right of the plot, so the polyline keeps its
    // two points.
    beyond.Points()[1]->m_sample = 3 * 44100;
    EXPECT_EQ(CurvePolyline(beyond, Mapping(kLowerDefaultRange), true).size(), 2u);

    struct Case {
        const char* name;
        ControlPointList list;
        bool amplifier;
        bool holds;
    };
    ControlPointList sustained = Amplifier();
    sustained.Points()[1]->Sustain = 1;
    const Case cases[] = {
        {"one amplifier point", one, true, true},
        {"an amplifier decay", Amplifier(), true, false},
        {"an amplifier ending on its sustain point", sustained, true, true},
        {"an oscillator level decay", Amplifier(), false, true},
        {"an empty pitch list", ControlPointList(), false, true},
    };
    for (const Case& c : cases) EXPECT_EQ(HoldsAfterLastPoint(c.list, c.amplifier), c.holds) << c.name;
}

// The lower pane's top bound is lifted to the first entry at or above a list's highest point;
// a top already high enough stays, and values beyond every entry take the last.
TEST(EnvelopeRanges, TheTopBoundIsLiftedOverTheHighestPoint) {
    ControlPointList kickLevel;
    Point(kickLevel, 0, 1.1, 1, 0);
    EXPECT_DOUBLE_EQ(HighestValue(kickLevel), 1.1);
    // An empty list counts as 0, which never lifts a top bound. A NaN value is passed over, so it
    // cannot hide the 1.0 of the other point.
    EXPECT_EQ(HighestValue(ControlPointList()), 0.0);
    ControlPointList odd = Amplifier();
    odd.Points()[1]->m_y = std::nan("");
    EXPECT_DOUBLE_EQ(HighestValue(odd), 1.0);

    struct Case {
        int chosen;
        double highest;
        int fitting;
    };
    // The choice is only ever raised: entry 2 stays for a highest point of 0.5. A value equal to
    // an entry fits it, so 2.0 takes entry 1 while 2.5 needs entry 2. Indexes outside the list are
    // tolerated: 7 ends on the last entry, and -1 is lifted to 1 for 1.5.
    const Case cases[] = {{0, 1.0, 0}, {0, 1.1, 1}, {0, 2.0, 1}, {0, 2.5, 2}, {0, 400.0, 2},
                          {2, 0.5, 2}, {1, 0.5, 1}, {-1, 1.5, 1}, {7, 0.5, 2}};
    ASSERT_EQ(kLowerTopEntries.size(), 3u);
    EXPECT_STREQ(kLowerTopEntries[kLowerTopDefault].text, L"1");
    for (const Case& c : cases)
        EXPECT_EQ(FittingTopEntry(kLowerTopEntries, c.chosen, c.highest), c.fitting) << c.chosen << " " << c.highest;
    // The upper pane's default already reaches its highest entry.
    EXPECT_EQ(FittingTopEntry(kUpperTopEntries, kUpperTopDefault, 20000.0), kUpperTopDefault);
    EXPECT_EQ(FittingTopEntry(kUpperTopEntries, 0, 20.0), 1);
}
