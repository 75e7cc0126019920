// The wave shaper of a partial's filter bank: a transfer curve drawn as break points, turned
// into a 101-entry table at note start and read with linear interpolation per sample. The
// smooth curve through the points (a natural cubic spline in the chord-length parameter,
// computed in single precision on pixel positions of the shaping editor's canvas) is shared
// with the wave shaping editor, which draws the same curve.
#pragma once

#include "model/ControlPointList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

struct ShaperCurveSample {
    float x = 0.0f;
    float y = 0.0f;
};

constexpr int kShaperCurveSamples = 100;
using ShaperCurve = std::array<ShaperCurveSample, kShaperCurveSamples>;

// The curve through the points in list order. Neighbours at the same pixel add nothing to the
// curve and are skipped; false (curve untouched) when fewer than two distinct points remain.
bool ComputeShapingSpline(const std::vector<PixelPoint>& points, ShaperCurve& curve);

// Canvas size in pixels that the wave shaping editor publishes and that a partial reads when it
// is constructed; sizes below 2 x 2 (a minimised window) are not taken. Any thread.
class ShaperCanvasSize {
public:
    static constexpr int kDefault = 265;
    void Publish(int width, int height);
    int Width() const { return static_cast<int>(m_packed.load(std::memory_order_relaxed) >> 32); }
    int Height() const {
        return static_cast<int>(m_packed.load(std::memory_order_relaxed) & 0xffffffffu);
    }
    std::atomic<uint64_t> m_packed{(uint64_t(kDefault) << 32) | uint64_t(kDefault)};
};

class WaveShaper {
public:
    static constexpr int kTableSize = 101;

    // Note-building thread. Fewer than two points leave the table as it is.
    void Build(const std::vector<PixelPoint>& points, int width, int height);
    void Build(const ControlPointList& list, int width, int height);
    // Pixel position of a point on a width x height canvas, y downward.
    static PixelPoint PixelOf(double x, double y, int width, int height);
    // Audio thread.
    double Process(double x) const {
        if (x >= 1.0) return 1.0;
        if (x <= -1.0) return -1.0;
        if (!(x > -1.0)) return 0.0;  // not a number
        const double b = (x + 1.0) * 50.0;
        const int m = static_cast<int>(b);
        if (m >= 100) return 1.0;
        return m_table[m] + (m_table[m + 1] - m_table[m]) * (b - m);
    }

    std::array<double, kTableSize> m_table{};
};
