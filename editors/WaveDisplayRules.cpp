/*
 * Turns the wave display's numbers into pixel positions and text, keeping no state between calls.
 * SamplesPerPixel makes a step out of a time scale and a width, and the trace, the time grid and
 * the read-out take that step with the same offset, so they agree on where a sample lies. An
 * unusable scale gives 0, which leaves trace and time grid empty. Zoom stretches amplitude alone
 * and must be the same for the trace and the labels.
 */
#include "editors/WaveDisplayRules.h"

#include "model/EngineDimensions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace wave_display {

namespace {

std::wstring Widen(const char* text) {
    std::wstring out;
    for (const char* c = text; *c; ++c) out.push_back(static_cast<wchar_t>(*c));
    return out;
}

// Every read is checked: the trace may start before, run past or lie wholly beyond the capture.
double At(const double* samples, int length, long long index) {
    if (!samples || index < 0 || index >= length) return 0.0;
    return samples[index];
}

}  // namespace

// From a zoom of 1 the upper limit is ten doublings away and the lower one six halvings.
double ZoomIn(double zoom) { return std::min(zoom * 2.0, kMaxZoom); }
double ZoomOut(double zoom) { return std::max(zoom / 2.0, kMinZoom); }

double SamplesPerPixel(double scaleSeconds, int width) {
    // The negated comparison also turns away NaN, which a plain <= 0 test would let through.
    if (width < 2 || !(scaleSeconds > 0.0)) return 0.0;
    return scaleSeconds * kEngineRate / width;
}

std::vector<Column> TraceColumns(const double* samples, int length, int offset, double samplesPerPixel, int width,
                                 int height, double zoom) {
    std::vector<Column> columns;
    if (width <= 0 || height <= 0 || !(samplesPerPixel > 0.0)) return columns;
    columns.reserve(static_cast<size_t>(width));
    const double half = height / 2.0;
    for (int x = 0; x < width; ++x) {
        if (samplesPerPixel < 1.0) {
            // With 0.25 samples per pixel and offset 0, column 6 falls on 1.5, halfway between
            // samples 1 and 2.
            const double d = offset + x * samplesPerPixel;
            const double whole = std::floor(d);
            const long long i = static_cast<long long>(whole);
            const double s0 = At(samples, length, i), s1 = At(samples, length, i + 1);
            const double v = s0 + (s1 - s0) * (d - whole);
            const double y = (1.0 - v * zoom) * half;
            columns.push_back({y, y});
        } else {
            // At 4 samples per pixel and offset 10, column 3 spans samples 22 to 25. The highest
            // value gives the top, because y grows downwards.
            const long long first = static_cast<long long>(x * samplesPerPixel) + offset;
            const long long count = std::max<long long>(1, static_cast<long long>(samplesPerPixel));
            double low = At(samples, length, first), high = low;
            for (long long k = 1; k < count; ++k) {
                const double s = At(samples, length, first + k);
                low = std::min(low, s);
                high = std::max(high, s);
            }
            columns.push_back({(1.0 - zoom * high) * half, (1.0 - zoom * low) * half});
        }
    }
    return columns;
}

std::vector<int> TimeGridColumns(int offset, double samplesPerPixel, double gridStep, int width) {
    std::vector<int> columns;
    if (!(samplesPerPixel > 0.0) || !(gridStep > 0.0)) return columns;
    const double offsetSeconds = static_cast<double>(offset) / kEngineRate;
    // First multiple not before the offset: a step of 0.5 s and an offset of 1.2 s give ceil(2.4)
    // = 3, the line at 1.5 s. The tiny subtraction keeps a rounding error from skipping a multiple
    // that lies on the offset.
    long long k = static_cast<long long>(std::ceil(offsetSeconds / gridStep - 1e-9));
    for (int guard = 0; guard < 10000; ++guard, ++k) {
        const double x = (k * gridStep * kEngineRate - offset) / samplesPerPixel;
        if (x >= width) break;
        if (x > 0.0) columns.push_back(static_cast<int>(std::lround(x)));
    }
    return columns;
}

std::vector<int> LevelGridRows(int height) {
    std::vector<int> rows;
    // Multiplying before dividing keeps rounding errors from adding up: height 100 gives 12, 25,
    // 37, 50, so the fourth row stays in the middle.
    for (int i = 1; i <= 8; ++i) rows.push_back(i * height / 8);
    return rows;
}

double TopLabelValue(double zoom) {
    const double z = std::clamp(zoom, kMinZoom, kMaxZoom);
    // Rounded down to four decimals: zoom 64 gives 156.25, then 156, then 0.0156.
    return std::floor(10000.0 / z) / 10000.0;
}

std::vector<std::wstring> AmplitudeLabels(double zoom) {
    const double top = TopLabelValue(zoom);
    std::vector<std::wstring> labels;
    for (int k = 0; k <= 8; ++k) {
        const double v = top * (1.0 - 0.25 * k);
        if (k == 4) {
            labels.push_back(L"0");
            continue;
        }
        char text[32];
        // The top value picks the decimals for the whole column, so zoom 2 reads 0.500, 0.375,
        // 0.250, 0.125, 0 and then the negatives.
        std::snprintf(text, sizeof(text), top >= 1.0 ? "%.1lf" : "%.3lf", v);
        labels.push_back(Widen(text));
    }
    return labels;
}

std::wstring ReadoutText(int x, double samplesPerPixel, int offset) {
    const int sample = static_cast<int>(x * samplesPerPixel + offset);
    char text[64];
    std::snprintf(text, sizeof(text), "%d sample (%1.3lf ms)", sample, sample / static_cast<double>(kEngineRate) * 1000.0);
    return Widen(text);
}

std::wstring StatusText(bool waveMonitor) {
    return waveMonitor ? std::wstring() : std::wstring(L"Wave Monitor is off (Settings -> System...)");
}

}  // namespace wave_display
