#include "ui/KnobModel.h"

#include <gtest/gtest.h>

#include <limits>

TEST(KnobModel, DragAngleMapsOntoTheTravel) {
    struct Case { int x, y, value; };
    const Case cases[] = {
        {40, 20, 79},    // right horizontal
        {20, 0, 46},     // straight up
        {20, 20, 0},     // the centre itself
        {0, 20, 14},     // left horizontal: 40 of 280 degrees
        {-20, 60, 0},    // far below-left, beyond the start of the travel
        {20, 40, 0},     // straight down (left half of the gap)
        {21, 40, 100},   // just right of straight down (right half of the gap)
        {30, 37, 100},   // 60 degrees below the right horizontal: the end of the travel
        {5, 33, 0},      // 40 degrees below the left horizontal: the start
    };
    for (const Case& c : cases) EXPECT_EQ(KnobValueFromPoint(c.x, c.y), c.value) << c.x << "," << c.y;
}

TEST(KnobModel, WheelNotchesAndClamping) {
    EXPECT_EQ(KnobWheelStep(120, false), 1);
    EXPECT_EQ(KnobWheelStep(-240, false), -2);
    EXPECT_EQ(KnobWheelStep(120, true), 10);
    EXPECT_EQ(KnobWheelStep(60, false), 0);
    EXPECT_EQ(ClampKnobValue(95 + KnobWheelStep(120, true)), 100);
    EXPECT_EQ(ClampKnobValue(3 + KnobWheelStep(-120, true)), 0);
}

TEST(KnobModel, WheelRemaindersCarryOverUntilTheDirectionChanges) {
    struct Case { int delta; bool shift; int step; int remainder; };
    const Case run[] = {
        {30, false, 0, 30}, {30, false, 0, 60}, {30, false, 0, 90}, {30, false, 1, 0},  // four quarter notches
        {240, false, 2, 0},                                                             // whole notches as before
        {100, false, 0, 100}, {-30, false, 0, -30},                                     // a turn back drops 100
        {-100, false, -1, -10},
        {-5, true, -1, -3},                                                             // Shift: units of 12
        {10, true, 0, 10}, {3, true, 1, 1},
    };
    int remainder = 0;
    for (const Case& c : run) {
        EXPECT_EQ(KnobWheelStep(c.delta, c.shift, remainder), c.step) << c.delta;
        EXPECT_EQ(remainder, c.remainder) << c.delta;
    }
}

TEST(KnobModel, ModelFractionsBecomeTruncatedPercentsWithinTheStrip) {
    struct Case { double fraction; int value; };
    const Case cases[] = {
        {1.0, 100}, {0.5, 50}, {0.257, 25}, {0.0, 0}, {1.5, 100}, {-0.2, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0}, {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KnobValueFromFraction(c.fraction), c.value) << c.fraction;
}

TEST(KnobModel, TooltipTexts) {
    EXPECT_EQ(KnobTooltipText(KnobKind::Pan, 30), L"L30");
    EXPECT_EQ(KnobTooltipText(KnobKind::Pan, 50), L"Cent");
    EXPECT_EQ(KnobTooltipText(KnobKind::Pan, 80), L"R30");
    EXPECT_EQ(KnobTooltipText(KnobKind::Pan, 0), L"L0");
    EXPECT_EQ(KnobTooltipText(KnobKind::Level, 73), L"73");
    EXPECT_EQ(KnobTooltipText(KnobKind::Master, 100), L"100");
}
