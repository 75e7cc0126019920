/*
 * These tests drive a ValueBarModel the way a control would: bind it to a double, send mouse and
 * wheel input, then read the field, the position, the text or the filled rectangle. The bar keeps
 * an integer position taken from the field at binding; gestures move that position, clamp it and
 * write the mapped value back through the pointer. Fraction and Cutoff bars measure a drag from
 * the control's top edge, while Pan and Detune bars follow the cursor from its last place. Text is
 * read from the field itself, so a value changed behind the bar shows up at once.
 */
#include "ui/ValueBarModel.h"

#include "model/Kit.h"
#include "testsupport/Recorders.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Delta of one full wheel notch, as Windows counts it. The tests below use thirds of it (40) for
// high-resolution wheels.
constexpr int kWheel = 120;

// The bar keeps the pointer and writes through it, so the double passed in must outlive the bar.
ValueBarModel FractionBar(double* field) { return ValueBarModel(BarKind::Fraction, 0.0, 1.0, field); }
ValueBarModel CutoffBar(double* field) {
    return ValueBarModel(BarKind::Cutoff, kCutoffLowestHz, kCutoffHighestHz, field, L"Cutoff\r\noffset");
}

}  // namespace

// Binding takes the rounded inverse of the value mapping, so that one wheel notch after binding
// moves one step from the stored value.
TEST(ValueBarModel, BindingPositionsAndOneNotchAfterwards) {
    // position is what binding alone yields; afterNotch is the field after one notch forward, that
    // is, the mapped value of position + 1 held at the top end.
    struct Case { BarKind kind; double value; int position; double afterNotch; };
    const Case cases[] = {
        {BarKind::Fraction, 0.29, 29, 0.30},   // truncation would give 28 and then 0.29
        {BarKind::Fraction, 0.57, 57, 0.58},
        {BarKind::Fraction, 1.0, 100, 1.0},
        {BarKind::Fraction, 1.7, 100, 1.0},    // out of range from a file: clamped at use
        {BarKind::Fraction, -0.2, 0, 0.01},
        {BarKind::Fraction, std::numeric_limits<double>::quiet_NaN(), 0, 0.01},
        {BarKind::Ranged, 1.5, 14, 1.585},     // 0.1 + 15 x 0.099
        {BarKind::Ranged, 10.0, 100, 10.0},
        {BarKind::Ranged, 0.1, 0, 0.199},
        {BarKind::Pan, 0.5, 50, 0.51},
    };
    // Binding only reads. An out-of-range value such as 1.7 is brought back into range by the
    // first write, here the notch, which stays at position 100 and stores 1.0.
    for (const Case& c : cases) {
        double field = c.value;
        // The Ranged bar runs from 0.1 to 10.0, so one of its 100 steps is 0.099. For 1.5 the
        // inverse is 1.4 / 0.099 = 14.14, hence position 14.
        ValueBarModel bar(c.kind, c.kind == BarKind::Ranged ? 0.1 : 0.0, c.kind == BarKind::Ranged ? 10.0 : 1.0, &field);
        EXPECT_EQ(bar.Position(), c.position) << c.value;
        bar.Wheel(kWheel, false);
        EXPECT_DOUBLE_EQ(field, c.afterNotch) << c.value;
    }
}

// Bind must take the position afresh from the new field. With the old position 25 kept, the notch
// down would store 0.24 in p2 instead of 0.74.
TEST(ValueBarModel, ReBindingFollowsTheNewField) {
    double p1 = 0.25, p2 = 0.75;
    ValueBarModel bar = FractionBar(&p1);
    bar.Bind(&p2);
    EXPECT_EQ(bar.Target(), &p2);
    EXPECT_EQ(bar.Position(), 75);
    bar.Wheel(-kWheel, false);
    EXPECT_DOUBLE_EQ(p2, 0.74);
    EXPECT_DOUBLE_EQ(p1, 0.25);
}

TEST(ValueBarModel, VerticalDragIsMeasuredFromTheTopEdge) {
    // Control 40 pixels high; y is signed (negative above the control while captured).
    struct Step { int y; double value; };
    // The expected position is the one held at the press minus the cursor's y, clamped to 0..100;
    // downY plays no part in it. From 0.29, y = 28 gives 29 - 28 = 1, so 0.01, and y = -80 gives
    // 109, so 1.0.
    struct Case { double start; int downY; Step moves[3]; };
    const Case cases[] = {
        {0.29, 30, {{-80, 1.0}, {-1000, 1.0}, {0, 0.29}}},    // past the top: 1.00
        {0.29, 30, {{50, 0.0}, {29, 0.0}, {28, 0.01}}},       // below the bottom: 0.00
        {0.60, 35, {{36, 0.24}, {35, 0.25}, {-40, 1.0}}},     // near the bottom, one pixel down: about 0.36 less
    };
    for (const Case& c : cases) {
        double field = c.start;
        ValueBarModel bar = FractionBar(&field);
        bar.MouseDown(5, c.downY);
        EXPECT_DOUBLE_EQ(field, c.start);  // pressing alone changes nothing
        for (const Step& s : c.moves) {
            // MouseMove returns true while a drag is running, also when the clamped value stays
            // the same, as in the move from -80 to -1000.
            EXPECT_TRUE(bar.MouseMove(5, s.y));
            EXPECT_DOUBLE_EQ(field, s.value) << c.start << " y " << s.y;
        }
        bar.MouseUp();
        // After the release the same call returns false and leaves the field at the last dragged
        // value.
        EXPECT_FALSE(bar.MouseMove(5, -500));
        EXPECT_DOUBLE_EQ(field, c.moves[2].value);
    }
}

// Cancelling ends the drag but does not restore the value from before it: the move to y = 10 wrote
// 50 - 10 = 40, and 0.40 stays.
TEST(ValueBarModel, ACancelledDragStopsFollowingTheMouse) {
    double field = 0.5;
    ValueBarModel bar = FractionBar(&field);
    bar.MouseDown(5, 5);
    bar.MouseMove(5, 10);
    bar.CancelDrag();
    EXPECT_FALSE(bar.Dragging());
    EXPECT_FALSE(bar.MouseMove(5, -100));
    EXPECT_DOUBLE_EQ(field, 0.40);
}

// Each move adds the x distance from the previous move to the clamped position. Travel beyond an
// end is therefore lost: after x = -200 has pinned the position at 0, one pixel back to -199
// already gives 0.01.
TEST(ValueBarModel, PanDragFollowsHorizontalMovesPixelByPixel) {
    double field = 0.29;
    ValueBarModel bar(BarKind::Pan, 0.0, 1.0, &field);
    bar.MouseDown(10, 5);
    struct Step { int x, y; double value; };
    const Step steps[] = {
        {11, 5, 0.30},     // one pixel right: one step (0.29 x 100 is 28.999...)
        {16, -300, 0.35},  // y does not matter
        {15, 5, 0.34},
        {-200, 5, 0.0},    // far left of the control
        {-199, 5, 0.01},
        {500, 5, 1.0},
    };
    for (const Step& s : steps) {
        bar.MouseMove(s.x, s.y);
        EXPECT_DOUBLE_EQ(field, s.value) << s.x;
    }
}

// A notch is one position and ten with Shift. For Detune a position is one whole unit, and a
// fraction in the field is cut off first: 2.7 becomes 2, and a notch down leaves 1, where rounding
// would leave 2.
TEST(ValueBarModel, WheelNotchesShiftAndTheEnds) {
    struct Case { BarKind kind; double start; int delta; bool shift; double value; };
    const Case cases[] = {
        {BarKind::Fraction, 0.50, kWheel, false, 0.51},
        {BarKind::Fraction, 0.50, kWheel, true, 0.60},
        {BarKind::Fraction, 0.50, -2 * kWheel, false, 0.48},
        {BarKind::Fraction, 0.95, kWheel, true, 1.00},
        {BarKind::Fraction, 0.03, -kWheel, true, 0.00},
        {BarKind::Ranged, 0.1, kWheel, false, 0.199},
        {BarKind::Ranged, 0.1, kWheel, true, 1.09},
        {BarKind::Ranged, 9.9, kWheel, true, 10.0},
        {BarKind::Pan, 0.5, -kWheel, false, 0.49},
        {BarKind::Detune, 7.0, kWheel, false, 8.0},
        {BarKind::Detune, 7.0, -kWheel, true, -3.0},
        {BarKind::Detune, 95.0, kWheel, true, 100.0},
        {BarKind::Detune, 2.7, -kWheel, false, 1.0},  // fractional value from a file: whole afterwards
    };
    for (const Case& c : cases) {
        double field = c.start;
        const bool ranged = c.kind == BarKind::Ranged, detune = c.kind == BarKind::Detune;
        ValueBarModel bar(c.kind, ranged ? 0.1 : detune ? -100.0 : 0.0, ranged ? 10.0 : detune ? 100.0 : 1.0, &field);
        bar.Wheel(c.delta, c.shift);
        EXPECT_DOUBLE_EQ(field, c.value) << c.start << " " << c.delta << " " << c.shift;
    }
}

TEST(ValueBarModel, HighResolutionWheelDeltasAddUpAndNeverWriteAlone) {
    double field = 0.5;
    ValueBarModel bar = FractionBar(&field);
    // Changing the field directly leaves the bar's position at 50. The third 40 completes a notch
    // (3 x 40 = 120), so the bar writes 0.51 from its own position, not 0.133 from the field.
    field = 0.123;  // a zero step must not replace the field with the position's value
    bar.Wheel(40, false);
    bar.Wheel(40, false);
    EXPECT_DOUBLE_EQ(field, 0.123);
    bar.Wheel(40, false);
    EXPECT_DOUBLE_EQ(field, 0.51);
}

// Upward moves raise the value by one unit a pixel, counted from the previous y. From 3 at y = 17,
// the move to -500 would add 517 and stops at 100; coming back from -510 to -460 then takes off
// 50.
TEST(ValueBarModel, DetuneDragStaysWholeAndInRange) {
    double field = 0.0;
    ValueBarModel bar(BarKind::Detune, -kDetuneLimit, kDetuneLimit, &field);
    bar.MouseDown(3, 20);
    struct Step { int y; double value; const wchar_t* text; };
    const Step steps[] = {
        {15, 5.0, L"  5"},      // five pixels up
        {17, 3.0, L"  3"},      // relative to the last cursor y
        {-500, 100.0, L"100"},
        {-510, 100.0, L"100"},  // already at the top: the ten pixels are lost
        {-460, 50.0, L" 50"},
        {10000, -100.0, L"-100"},
    };
    for (const Step& s : steps) {
        bar.MouseMove(3, s.y);
        EXPECT_DOUBLE_EQ(field, s.value) << s.y;
        EXPECT_EQ(bar.Text(), s.text) << s.y;
    }
    // No gesture or new binding happens here: Text reads the field on each call, cuts the
    // fraction, clamps to the limit and pads to three characters.
    field = 12.75;  // as a file may hold it: shown whole
    EXPECT_EQ(bar.Text(), L" 12");
    field = 400.0;
    EXPECT_EQ(bar.Text(), L"100");
}

TEST(ValueBarModel, CutoffMappingEnds) {
    // The mapping is geometric: frequency = 10 x 700^(position / 200), so halfway gives 10 x
    // sqrt(700) = 264.575 Hz and equal moves multiply the frequency by equal factors. Positions
    // outside 0..200 are clamped.
    struct Case { int position; double frequency; };
    const Case cases[] = {{0, 10.0}, {100, 264.57513110645905}, {200, 7000.0}, {-5, 10.0}, {250, 7000.0}};
    for (const Case& c : cases) EXPECT_NEAR(CutoffFrequencyFromPosition(c.position), c.frequency, 1e-9) << c.position;

    struct Back { double frequency; int position; };
    // Zero, negative, infinite and NaN frequencies have no usable logarithm and go to position 0,
    // whereas a finite 1e6 is clamped to the top.
    const Back backs[] = {
        {7000.0, 200}, {10.0, 0}, {264.57513110645905, 100}, {100.0, 70},  // 70.297...
        {5.0, 0}, {1e6, 200}, {0.0, 0}, {-3.0, 0},
        {std::numeric_limits<double>::infinity(), 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Back& b : backs) EXPECT_EQ(CutoffPositionFromFrequency(b.frequency), b.position) << b.frequency;
    // What the bar writes binds back to the same position, at every position.
    for (int p = 0; p <= kCutoffPositions; ++p) EXPECT_EQ(CutoffPositionFromFrequency(CutoffFrequencyFromPosition(p)), p);
}

TEST(ValueBarModel, CutoffDragWritesTheFrequencyAndTracesIt) {
    RecordingTrace trace;
    ScopedTrace scope(trace);
    double field = 100.0;
    // Binding does not snap the field to its position: position 70 stands for about 99 Hz, yet the
    // text still shows the stored 100.
    ValueBarModel bar = CutoffBar(&field);
    EXPECT_EQ(bar.Position(), 70);
    EXPECT_EQ(bar.Text(), L"Cutoff\r\noffset\r\n  100");
    bar.MouseDown(4, 12);
    // Position 70 at the press minus y = -30 gives 100; the press at y = 12 does not count.
    bar.MouseMove(4, -30);
    EXPECT_EQ(bar.Position(), 100);
    EXPECT_NEAR(field, 264.575131, 1e-6);
    EXPECT_EQ(bar.Text(), L"Cutoff\r\noffset\r\n  265");
    EXPECT_TRUE(trace.Contains("Value: 100, Freq: 264.575131\n"));
    bar.MouseMove(4, -900);
    EXPECT_NEAR(field, 7000.0, 1e-9);
    EXPECT_EQ(bar.Text(), L"Cutoff\r\noffset\r\n 7000");
    bar.MouseMove(4, 900);
    EXPECT_NEAR(field, 10.0, 1e-12);
    EXPECT_EQ(bar.Text(), L"Cutoff\r\noffset\r\n   10");
    bar.MouseUp();
    // The drag left the position at 0, so a Shift notch moves it to 10 and traces once more.
    bar.Wheel(kWheel, true);
    EXPECT_EQ(bar.Position(), 10);
    EXPECT_TRUE(trace.Contains("Value: 10, Freq: "));
}

TEST(ValueBarModel, TextsOfEveryKind) {
    struct Case { BarKind kind; double value; const wchar_t* text; };
    const Case cases[] = {
        {BarKind::Fraction, 0.29, L"0.29"}, {BarKind::Fraction, 1.0, L"1.00"}, {BarKind::Fraction, 0.0, L"0.00"},
        {BarKind::Ranged, 1.585, L"1.6"},   {BarKind::Ranged, 10.0, L"10.0"},  {BarKind::Ranged, 0.1, L"0.1"},
        {BarKind::Pan, 0.5, L"Cent"},       {BarKind::Pan, 0.49, L"L49"},      {BarKind::Pan, 0.51, L"R1"},
        {BarKind::Pan, 0.0, L"L0"},         {BarKind::Pan, 1.0, L"R50"},       {BarKind::Pan, 0.29, L"L29"},
        {BarKind::Pan, 0.57, L"R7"},        {BarKind::Pan, 1.4, L"R50"},       {BarKind::Detune, -7.0, L" -7"},
    };
    // Ranged bars also get 0..1 as their limits here, yet 10.0 prints as "10.0": their text is not
    // held to the bar's range.
    for (const Case& c : cases) {
        double field = c.value;
        ValueBarModel bar(c.kind, c.kind == BarKind::Detune ? -100.0 : 0.0, c.kind == BarKind::Detune ? 100.0 : 1.0, &field);
        EXPECT_EQ(bar.Text(), c.text) << c.value;
    }
}

// Fraction, Ranged and Cutoff fill from the bottom, Pan from the left, and Detune from the middle
// line up or down. Ranged divides the value itself by the span, without taking off the minimum,
// and Cutoff goes by position, not frequency.
TEST(ValueBarModel, GreenPartOfTheClientArea) {
    // Client area 20 x 40.
    struct Case { BarKind kind; double minimum, maximum, value; BarRect fill; };
    const Case cases[] = {
        {BarKind::Fraction, 0, 1, 0.25, {0, 30, 20, 40}},
        {BarKind::Fraction, 0, 1, 0.0, {0, 40, 20, 40}},
        {BarKind::Fraction, 0, 1, 1.0, {0, 0, 20, 40}},
        {BarKind::Ranged, 0.1, 10, 10.0, {0, 0, 20, 40}},   // 10 / 9.9 of the height, clipped
        {BarKind::Ranged, 0.1, 10, 4.95, {0, 20, 20, 40}},  // half of 9.9
        {BarKind::Pan, 0, 1, 0.25, {0, 0, 5, 40}},
        {BarKind::Pan, 0, 1, 1.0, {0, 0, 20, 40}},
        {BarKind::Detune, -100, 100, 50.0, {0, 10, 20, 20}},
        {BarKind::Detune, -100, 100, 100.0, {0, 0, 20, 20}},
        {BarKind::Detune, -100, 100, -100.0, {0, 20, 20, 40}},
        {BarKind::Detune, -100, 100, -25.0, {0, 20, 20, 25}},
        {BarKind::Detune, -100, 100, 0.0, {0, 20, 20, 20}},
        {BarKind::Cutoff, 10, 7000, 264.57513110645905, {0, 20, 20, 40}},
        {BarKind::Cutoff, 10, 7000, 7000.0, {0, 0, 20, 40}},
    };
    for (const Case& c : cases) {
        double field = c.value;
        ValueBarModel bar(c.kind, c.minimum, c.maximum, &field);
        const BarRect fill = bar.Fill(20, 40);
        EXPECT_EQ(fill, c.fill) << static_cast<int>(c.kind) << " " << c.value << ": " << fill.left << ","
                                << fill.top << "," << fill.right << "," << fill.bottom;
    }
}

// With a null field the gestures must neither crash nor move anything; the bar reads as zero and
// fills an empty strip at the bottom.
TEST(ValueBarModel, AnUnboundBarEditsNothing) {
    ValueBarModel bar(BarKind::Fraction, 0.0, 1.0, nullptr);
    bar.MouseDown(0, 0);
    bar.MouseMove(0, -50);
    bar.Wheel(kWheel, false);
    EXPECT_EQ(bar.Text(), L"0.00");
    EXPECT_EQ(bar.Fill(10, 10), (BarRect{0, 10, 10, 10}));
}

// A bar on a kit's field writes it in an edit of its slot: the end of the edit announces the slot
// with the new value already in place; a gesture that writes nothing announces nothing.
TEST(ValueBarModel, ABarOnAKitFieldWritesInAnEditOfItsSlot) {
    struct Case {
        const char* what;
        BarKind kind;
        std::function<void(ValueBarModel&)> gesture;
        double value;
        int announcements;
    };
    const Case cases[] = {
        {"a wheel notch", BarKind::Fraction, [](ValueBarModel& b) { b.Wheel(kWheel, false); }, 0.51, 1},
        {"part of a notch", BarKind::Fraction, [](ValueBarModel& b) { b.Wheel(40, false); }, 0.5, 0},
        {"a drag past the top, then a move after the release", BarKind::Fraction,
         [](ValueBarModel& b) {
             b.MouseDown(5, 30);
             b.MouseMove(5, -80);
             b.MouseUp();
             b.MouseMove(5, 20);
         },
         1.0, 1},
        {"a detune drag", BarKind::Detune,
         [](ValueBarModel& b) {
             b.MouseDown(3, 20);
             b.MouseMove(3, 15);
         },
         5.0, 1},
    };
    for (const Case& c : cases) {
        Kit kit;
        const int slot = 6;
        // The field only serves as a double inside slot 6's voice; the bar kind under test decides
        // how it is used.
        double& field = kit.Voice(slot)->Partial(2)->m_duty;
        field = c.kind == BarKind::Detune ? 0.0 : 0.5;
        std::vector<std::pair<int, double>> announced;
        // The hook stores the field's value at the moment of the announcement. Had the bar
        // announced before writing, the old value would be kept here and differ from the final one
        // below.
        kit.SetSlotChangedHook([&](int changed) { announced.emplace_back(changed, field); });
        const bool detune = c.kind == BarKind::Detune;
        ValueBarModel bar(c.kind, detune ? -kDetuneLimit : 0.0, detune ? kDetuneLimit : 1.0, &field);
        bar.WritesInto(&kit, slot);
        c.gesture(bar);
        ASSERT_EQ(static_cast<int>(announced.size()), c.announcements) << c.what;
        for (const auto& a : announced) {
            EXPECT_EQ(a.first, slot) << c.what;
            // Comparing with the final field works because no case announces more than once.
            EXPECT_DOUBLE_EQ(a.second, field) << c.what;
        }
        EXPECT_DOUBLE_EQ(field, c.value) << c.what;
    }
}
