// The wave shaper of a partial's filter bank: a transfer curve drawn as break points, turned
// into a 101-entry table at note start and read with linear interpolation per sample. The
// smooth curve through the points (a natural cubic spline in the chord-length parameter,
// computed in single precision on pixel positions of the shaping editor's canvas) is shared
// with the wave shaping editor, which draws the same curve.
#pragma once

#include "model/ControlPointList.h"
#include "model/EngineDimensions.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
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

class ShaperTableCache;

class WaveShaper {
public:
    static constexpr int kTableSize = 101;
    using Table = std::array<double, kTableSize>;

    // Note-building thread. Fewer than two points leave the table as it is (false).
    bool Build(const std::vector<PixelPoint>& points, int width, int height);
    // As above from the list's points; with a cache, the table of an unchanged curve of the same
    // slot and partial is copied instead of computed again.
    void Build(const ControlPointList& list, int width, int height, ShaperTableCache* cache = nullptr,
               int instrument = 0, int partial = 0);
    // Pixel position of a point on a width x height canvas, y downward.
    static PixelPoint PixelOf(double x, double y, int width, int height);
    // Audio thread.
    double Process(double x) const { return Process(m_table, x); }
    // Audio thread: as above through a table built elsewhere (a voice snapshot's).
    static double Process(const Table& table, double x) {
        if (x >= 1.0) return 1.0;
        if (x <= -1.0) return -1.0;
        if (!(x > -1.0)) return 0.0;  // not a number
        const double b = (x + 1.0) * 50.0;
        const int m = static_cast<int>(b);
        if (m >= 100) return 1.0;
        return table[m] + (table[m + 1] - table[m]) * (b - m);
    }

    Table m_table{};
};

// The last shaper table built for each slot and partial with the points and canvas it came from.
// Most notes play an unchanged curve, and the spline is the dearest part of a note-on. Owned by
// the engine; note-building threads only (the audio thread never comes here), one lock an entry.
class ShaperTableCache {
public:
    // True, with the table copied, when the entry was built from exactly these points and canvas.
    bool Find(int instrument, int partial, const std::vector<PixelPoint>& points, int width, int height,
              WaveShaper::Table& table);
    void Store(int instrument, int partial, const std::vector<PixelPoint>& points, int width, int height,
               const WaveShaper::Table& table);

private:
    struct Entry {
        std::mutex lock;
        bool built = false;
        std::vector<PixelPoint> points;
        int width = 0;
        int height = 0;
        WaveShaper::Table table{};
    };
    Entry* At(int instrument, int partial);
    Entry m_entries[kSlotCount][kPartialCount];
};
