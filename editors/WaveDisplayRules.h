// What the wave display decides, apart from any window: samples per pixel on the envelope
// editor's time axis, one trace column per pixel (interpolated when zoomed in, a min/max bar when
// zoomed out), the vertical zoom and its limits, the grid, the amplitude labels and the read-out.
//
// Threads: GUI thread only.
#pragma once

#include <string>
#include <vector>

namespace wave_display {

constexpr double kMinZoom = 1.0 / 64.0;
constexpr double kMaxZoom = 1024.0;

// "+" doubles and "-" halves the zoom, within 1/64 .. 1024 so the labels stay finite.
double ZoomIn(double zoom);
double ZoomOut(double zoom);

// Samples per pixel of a display width W; 0 (draw nothing) for a width below 2 pixels.
double SamplesPerPixel(double scaleSeconds, int width);

// One column of the trace, in pixels from the top.
struct Column {
    double top;     // interpolated: the point itself
    double bottom;  // interpolated: equal to top
};

// The trace across width columns: samples[0 .. length) at the time offset, samples beyond either
// end counting as 0.
std::vector<Column> TraceColumns(const double* samples, int length, int offset, double samplesPerPixel, int width,
                                 int height, double zoom);

// Pixel columns of the vertical grid lines: multiples of the grid step from the offset on, x > 0.
std::vector<int> TimeGridColumns(int offset, double samplesPerPixel, double gridStep, int width);
// Rows of the horizontal grid lines i × H ÷ 8 for i = 1..8 (the fourth is the zero line).
std::vector<int> LevelGridRows(int height);

// Top value of the label column, ⌊10000 ÷ zoom⌋ ÷ 10000.
double TopLabelValue(double zoom);
// The nine labels from the top value down to its negative.
std::vector<std::wstring> AmplitudeLabels(double zoom);

// What the display says in place of the trace, empty when the trace is drawn: with Wave Monitor
// off nothing is captured, and the user is told where to switch it on.
std::wstring StatusText(bool waveMonitor);

// "%d sample (%1.3lf ms)" for a cursor column.
std::wstring ReadoutText(int x, double samplesPerPixel, int offset);

}  // namespace wave_display
