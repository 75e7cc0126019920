#include "engine/WaveShaper.h"

#include <cmath>

namespace {

struct Knot {
    float s;  // chord-length parameter
    float v;  // pixel coordinate
};

// Natural cubic spline of one coordinate over the chord-length parameter, in single precision:
// slopes from the tridiagonal system, solved by forward elimination and back substitution.
class CoordinateSpline {
public:
    CoordinateSpline(const std::vector<float>& s, const std::vector<float>& v)
        : s_(s), v_(v), ab_(2 * s.size()) {
        const size_t n = s.size();
        // One allocation for the five work rows: a note-on builds a shaper for every partial.
        std::vector<float> work(5 * n);
        float* const diag = work.data();
        float* const upper = diag + n;
        float* const rhs = upper + n;
        float* const k = rhs + n;
        float* const lower = k + n;
        a_ = ab_.data();
        b_ = a_ + n;
        for (size_t i = 0; i < n; ++i) {
            if (i == 0) {
                const float d = s[1] - s[0];
                diag[i] = 2.0f / d;
                upper[i] = 1.0f / d;
                rhs[i] = 3.0f * (v[1] - v[0]) / (d * d);
            } else if (i == n - 1) {
                const float d = s[i] - s[i - 1];
                lower[i] = 1.0f / d;
                diag[i] = 2.0f / d;
                rhs[i] = 3.0f * (v[i] - v[i - 1]) / (d * d);
            } else {
                const float d0 = s[i] - s[i - 1];
                const float d1 = s[i + 1] - s[i];
                lower[i] = 1.0f / d0;
                upper[i] = 1.0f / d1;
                diag[i] = 2.0f * (1.0f / d0 + 1.0f / d1);
                rhs[i] = 3.0f * ((v[i] - v[i - 1]) / (d0 * d0) + (v[i + 1] - v[i]) / (d1 * d1));
            }
        }
        for (size_t i = 1; i < n; ++i) {
            const float m = lower[i] / diag[i - 1];
            diag[i] -= m * upper[i - 1];
            rhs[i] -= m * rhs[i - 1];
        }
        k[n - 1] = rhs[n - 1] / diag[n - 1];
        for (size_t i = n - 1; i-- > 0;) k[i] = (rhs[i] - upper[i] * k[i + 1]) / diag[i];
        for (size_t i = 0; i + 1 < n; ++i) {
            const float d = s[i + 1] - s[i];
            const float rise = v[i + 1] - v[i];
            a_[i] = k[i] * d - rise;
            b_[i] = -k[i + 1] * d + rise;
        }
    }

    float At(size_t i, float t) const {
        const float u = (t - s_[i]) / (s_[i + 1] - s_[i]);
        return (1.0f - u) * v_[i] + u * v_[i + 1] +
               u * (1.0f - u) * ((1.0f - u) * a_[i] + u * b_[i]);
    }

private:
    const std::vector<float>& s_;
    const std::vector<float>& v_;
    std::vector<float> ab_;
    float* a_ = nullptr;
    float* b_ = nullptr;
};

constexpr double kPixelLimit = 1 << 30;

int ToPixel(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::fmax(-kPixelLimit, std::fmin(kPixelLimit, v)));
}

}  // namespace

bool ComputeShapingSpline(const std::vector<PixelPoint>& points, ShaperCurve& curve) {
    std::vector<float> s, px, py;
    s.reserve(points.size());
    px.reserve(points.size());
    py.reserve(points.size());
    for (const PixelPoint& p : points) {
        const float x = static_cast<float>(p.x), y = static_cast<float>(p.y);
        if (s.empty()) {
            s.push_back(0.0f);
        } else {
            const float dx = x - px.back(), dy = y - py.back();
            const float chord = std::sqrt(dx * dx + dy * dy);
            // A zero chord would divide by zero; the point adds nothing to the curve.
            if (!(chord > 0.0f)) continue;
            s.push_back(s.back() + chord);
        }
        px.push_back(x);
        py.push_back(y);
    }
    if (s.size() < 2) return false;
    const CoordinateSpline xs(s, px), ys(s, py);
    const size_t last = s.size() - 2;
    const float step = s.back() / 99.0f;
    float t = 0.0f;
    size_t i = 0;
    for (ShaperCurveSample& sample : curve) {
        while (i < last && t > s[i + 1]) ++i;
        sample.x = xs.At(i, t);
        sample.y = ys.At(i, t);
        t += step;
    }
    return true;
}

void ShaperCanvasSize::Publish(int width, int height) {
    if (width < 2 || height < 2) return;
    m_packed.store((uint64_t(uint32_t(width)) << 32) | uint32_t(height),
                   std::memory_order_relaxed);
}

PixelPoint WaveShaper::PixelOf(double x, double y, int width, int height) {
    return PixelPoint{ToPixel((x + 1.0) * width * 0.5), ToPixel((1.0 - y) * height * 0.5)};
}

void WaveShaper::Build(const ControlPointList& list, int width, int height, ShaperTableCache* cache, int instrument,
                       int partial) {
    std::vector<PixelPoint> pixels;
    pixels.reserve(list.Points().size());
    for (const ControlPointPtr& point : list.Points())
        if (point) pixels.push_back(PixelOf(point->m_x, point->m_y, width, height));
    if (cache && cache->Find(instrument, partial, pixels, width, height, m_table)) return;
    // Only a table the points really made is kept: a failed build leaves this table as it was,
    // which the next note's table need not be.
    if (Build(pixels, width, height) && cache) cache->Store(instrument, partial, pixels, width, height, m_table);
}

ShaperTableCache::Entry* ShaperTableCache::At(int instrument, int partial) {
    if (instrument < 0 || instrument >= kSlotCount || partial < 0 || partial >= kPartialCount) return nullptr;
    return &m_entries[instrument][partial];
}

bool ShaperTableCache::Find(int instrument, int partial, const std::vector<PixelPoint>& points, int width, int height,
                            WaveShaper::Table& table) {
    Entry* entry = At(instrument, partial);
    if (!entry) return false;
    std::lock_guard<std::mutex> hold(entry->lock);
    if (!entry->built || entry->width != width || entry->height != height || entry->points.size() != points.size())
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (entry->points[i].x != points[i].x || entry->points[i].y != points[i].y) return false;
    table = entry->table;
    return true;
}

void ShaperTableCache::Store(int instrument, int partial, const std::vector<PixelPoint>& points, int width, int height,
                             const WaveShaper::Table& table) {
    Entry* entry = At(instrument, partial);
    if (!entry) return;
    std::lock_guard<std::mutex> hold(entry->lock);
    entry->points = points;
    entry->width = width;
    entry->height = height;
    entry->table = table;
    entry->built = true;
}

bool WaveShaper::Build(const std::vector<PixelPoint>& points, int width, int height) {
    ShaperCurve curve;
    if (width < 1 || height < 1 || !ComputeShapingSpline(points, curve)) return false;
    std::array<double, kShaperCurveSamples + 1> X, Y;
    for (int k = 0; k < kShaperCurveSamples; ++k) {
        X[k] = static_cast<double>(curve[k].x) / width * 2.0 - 1.0;
        Y[k] = 1.0 - static_cast<double>(curve[k].y) / height * 2.0;
    }
    X[100] = 1.0;
    // Outside the curve's own x range the table holds its first and last values.
    Y[100] = Y[99];
    // k: the first curve sample right of x. x grows with j, and no sample left of the last k
    // can lie right of a larger x, so the search goes on from there instead of from the start.
    int k = 0;
    for (int j = 0; j < 100; ++j) {
        const double x = -1.0 + 0.02 * j;
        while (k < kShaperCurveSamples && !(X[k] > x)) ++k;
        double value;
        if (k == 0) {
            value = Y[0];
        } else if (k == kShaperCurveSamples) {
            value = Y[99];
        } else {
            // X[k-1] <= x < X[k], so the span is never empty.
            const double t = (k - 1) + (x - X[k - 1]) / (X[k] - X[k - 1]);
            const int m = static_cast<int>(t);
            value = Y[m] + (Y[m + 1] - Y[m]) * (t - m);
        }
        if (!std::isfinite(value)) value = 0.0;
        if (1.0 - value < 0.00001) value = 1.0;
        m_table[j] = value;
    }
    m_table[100] = 1.0;
    return true;
}
