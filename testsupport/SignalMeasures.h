// Measures that compare a rendering with another at a different sample rate: where a hit starts,
// the period of a ringing tone, the level of a stretch.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Where a hit starts in a window: the first frame reaching a quarter of the window's peak, in
// seconds (the same rule for both signals), or -1 in a silent window.
inline double HitOnset(const std::vector<float>& x, double rate, std::int64_t from, std::int64_t length) {
    const std::int64_t end = std::min<std::int64_t>(from + length, static_cast<std::int64_t>(x.size()));
    double peak = 0;
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < end; ++i)
        peak = std::max(peak, static_cast<double>(std::fabs(x[static_cast<size_t>(i)])));
    if (peak == 0) return -1;
    for (std::int64_t i = std::max<std::int64_t>(from, 0); i < end; ++i)
        if (std::fabs(x[static_cast<size_t>(i)]) >= 0.25 * peak) return static_cast<double>(i) / rate;
    return -1;
}

// The period (in frames) of a window by its autocorrelation's highest peak after the first dip,
// refined by a parabola through the peak and its neighbours. The window and the longest lag
// must lie inside x.
inline double TonePeriod(const std::vector<float>& x, std::int64_t from, int length, int shortest, int longest) {
    std::vector<double> r(static_cast<size_t>(longest) + 2, 0.0);
    for (int lag = shortest - 1; lag <= longest + 1; ++lag) {
        double sum = 0;
        for (int i = 0; i < length; ++i)
            sum += static_cast<double>(x[static_cast<size_t>(from + i)]) * x[static_cast<size_t>(from + i + lag)];
        r[static_cast<size_t>(lag)] = sum;
    }
    int dip = shortest;
    while (dip < longest && r[static_cast<size_t>(dip)] > 0) ++dip;
    int best = dip;
    for (int lag = dip; lag <= longest; ++lag)
        if (r[static_cast<size_t>(lag)] > r[static_cast<size_t>(best)]) best = lag;
    const double a = r[static_cast<size_t>(best - 1)], b = r[static_cast<size_t>(best)], c = r[static_cast<size_t>(best + 1)];
    const double bend = a - 2 * b + c;
    return bend == 0 ? best : best + 0.5 * (a - c) / bend;
}

inline double StretchRms(const std::vector<float>& x, size_t from, size_t to) {
    to = std::min(to, x.size());
    if (to <= from) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}
