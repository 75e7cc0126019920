/*
 * Checks the arithmetic behind the wave display with worked numbers at 44100 samples per second.
 * Samples per pixel feeds the trace, the time grid and the cursor read-out, while the zoom scales
 * the trace and sets the amplitude labels. Edge cases cover unusable widths, zoom limits and reads
 * beyond the captured samples.
 */
#include "editors/WaveDisplayRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace wave_display;

TEST(WaveDisplayRules, SamplesPerPixelNeedsAUsableWidth) {
    // 2 s is 88200 samples; spread over 500 pixels that is 176.4 each. A width of 1 or less gives
    // 0.
    EXPECT_DOUBLE_EQ(SamplesPerPixel(2.0, 500), 176.4);
    EXPECT_DOUBLE_EQ(SamplesPerPixel(0.0005, 500), 0.0441);
    EXPECT_EQ(SamplesPerPixel(2.0, 1), 0.0);
    EXPECT_EQ(SamplesPerPixel(2.0, 0), 0.0);
    EXPECT_EQ(SamplesPerPixel(2.0, -30), 0.0);
}

TEST(WaveDisplayRules, ZoomIsLimitedAndLabelsFollowIt) {
    double zoom = 1.0;
    // Each step doubles the zoom, 1 to 2 to 4 to 8, and the top label is its reciprocal, 0.125.
    // The nine labels run evenly from there through 0 to the negative value.
    for (int i = 0; i < 3; ++i) zoom = ZoomIn(zoom);
    EXPECT_EQ(zoom, 8.0);
    EXPECT_EQ(TopLabelValue(zoom), 0.125);
    const auto labels = AmplitudeLabels(zoom);
    ASSERT_EQ(labels.size(), 9u);
    EXPECT_EQ(labels[0], L"0.125");
    EXPECT_EQ(labels[4], L"0");
    EXPECT_EQ(labels[8], L"-0.125");
    EXPECT_EQ(AmplitudeLabels(1.0)[0], L"1.0");
    EXPECT_EQ(AmplitudeLabels(1.0)[2], L"0.5");
    EXPECT_EQ(AmplitudeLabels(0.5)[8], L"-2.0");

    // 2000 doublings would overflow a double without the limit.
    for (int i = 0; i < 2000; ++i) zoom = ZoomIn(zoom);
    EXPECT_EQ(zoom, kMaxZoom);
    EXPECT_EQ(AmplitudeLabels(zoom)[0], L"0.001");
    for (int i = 0; i < 2000; ++i) zoom = ZoomOut(zoom);
    EXPECT_EQ(zoom, kMinZoom);
    EXPECT_EQ(AmplitudeLabels(zoom)[0], L"64.0");
}

TEST(WaveDisplayRules, InterpolatedColumnsWhenZoomedIn) {
    const std::vector<double> s = {0.0, 1.0};
    // Half a sample per pixel reads positions 0, 0.5, 1 and 1.5, so the values are 0, 0.5, 1 and
    // 0.5. With a height of 100, level 0 lies at 50 and level 1 at 0. Top equals bottom because
    // each column has a single value.
    const auto columns = TraceColumns(s.data(), 2, 0, 0.5, 4, 100, 1.0);
    ASSERT_EQ(columns.size(), 4u);
    const double expected[] = {50.0, 25.0, 0.0, 25.0};  // the sample after the end counts as 0
    for (int x = 0; x < 4; ++x) {
        EXPECT_DOUBLE_EQ(columns[x].top, expected[x]) << x;
        EXPECT_DOUBLE_EQ(columns[x].bottom, expected[x]) << x;
    }
    // Zoom 2 doubles column 1 from 0.5 to full level, which is the top edge.
    EXPECT_DOUBLE_EQ(TraceColumns(s.data(), 2, 0, 0.5, 4, 100, 2.0)[1].top, 0.0);
}

TEST(WaveDisplayRules, MinMaxBarsWhenZoomedOut) {
    const std::vector<double> s = {0.5, -0.5, 0.25, 0.0};
    // Column 0 spans 0.5 and -0.5, giving 25 to 75; column 1 spans 0.25 and 0, giving 37.5 to 50.
    // Column 2 has no samples left and lies flat on the middle.
    const auto columns = TraceColumns(s.data(), 4, 0, 2.0, 3, 100, 1.0);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_DOUBLE_EQ(columns[0].top, 25.0);
    EXPECT_DOUBLE_EQ(columns[0].bottom, 75.0);
    EXPECT_DOUBLE_EQ(columns[1].top, 37.5);
    EXPECT_DOUBLE_EQ(columns[1].bottom, 50.0);
    EXPECT_DOUBLE_EQ(columns[2].top, 50.0);
    EXPECT_DOUBLE_EQ(columns[2].bottom, 50.0);
}

TEST(WaveDisplayRules, ReadsStayInsideTheCaptureAtItsEnd) {
    // At 10 s from the last scroll position nearly every column lies beyond the capture.
    const std::vector<double> s(88200, 1.0);
    // This gives 882 samples per pixel. From 79380 only 8820 samples remain, enough for 10 of the
    // 500 columns.
    const double spp = SamplesPerPixel(10.0, 500);
    const auto columns = TraceColumns(s.data(), 88200, 79380, spp, 500, 200, 1.0);
    ASSERT_EQ(columns.size(), 500u);
    EXPECT_DOUBLE_EQ(columns[0].top, 0.0);
    EXPECT_DOUBLE_EQ(columns[499].top, 100.0);
    EXPECT_DOUBLE_EQ(columns[499].bottom, 100.0);
    // Zoomed in over the last sample, and with no capture at all.
    EXPECT_DOUBLE_EQ(TraceColumns(s.data(), 88200, 88199, 0.25, 8, 200, 1.0)[4].top, 100.0);
    EXPECT_DOUBLE_EQ(TraceColumns(nullptr, 0, 0, 2.0, 3, 200, 1.0)[1].top, 100.0);
    // 0 is what SamplesPerPixel returns for an unusable width, and it yields no columns.
    EXPECT_TRUE(TraceColumns(s.data(), 88200, 0, 0.0, 500, 200, 1.0).empty());
}

TEST(WaveDisplayRules, GridAndReadout) {
    // Half a second is 22050 samples, or 125 pixels; columns 0 and 500 get no line. Starting at
    // 8820 moves the first line to (22050 - 8820) / 176.4 = 75.
    EXPECT_EQ(TimeGridColumns(0, 176.4, 0.5, 500), (std::vector<int>{125, 250, 375}));
    EXPECT_EQ(TimeGridColumns(8820, 176.4, 0.5, 500), (std::vector<int>{75, 200, 325, 450}));
    // Rows are an eighth of the height apart; row 0 is left out but the last row equals the
    // height.
    EXPECT_EQ(LevelGridRows(400), (std::vector<int>{50, 100, 150, 200, 250, 300, 350, 400}));
    // 100 pixels times 176.4 is sample 17640, which is 0.4 s; a scroll start is added before the
    // conversion.
    EXPECT_EQ(ReadoutText(100, 176.4, 0), L"17640 sample (400.000 ms)");
    EXPECT_EQ(ReadoutText(0, 176.4, 8820), L"8820 sample (200.000 ms)");
}

TEST(WaveDisplayRules, SaysWhereToSwitchWaveMonitorOnWhileItIsOff) {
    EXPECT_EQ(wave_display::StatusText(true), L"");
    const std::wstring off = wave_display::StatusText(false);
    EXPECT_NE(off.find(L"Wave Monitor is off"), std::wstring::npos);
    // The menu and item that open the dialog holding the check box, as the menu bar names them.
    EXPECT_NE(off.find(L"Settings -> System..."), std::wstring::npos);
}
