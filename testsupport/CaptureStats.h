// What the soak run watches in the sound the program plays: every sample finite, and no output
// frozen on one value. Wine's mixer writes exact zeros while nothing plays, so only a run of one
// non-zero value counts as stuck. Header only: the soak run's stream reader
// (tools/soak/CaptureCheck.cpp) uses it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

class CaptureStats {
public:
    // Samples of every channel, interleaved, in the order they were played.
    void Feed(const float* samples, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const float s = samples[i];
            ++m_samples;
            if (!std::isfinite(s)) {
                ++m_nonFinite;
                m_run = 0;
                continue;
            }
            m_peak = std::max(m_peak, std::fabs(static_cast<double>(s)));
            if (s != 0.0f) ++m_nonZero;
            if (s != 0.0f && s == m_last) {
                ++m_run;
            } else {
                m_run = 1;
            }
            m_last = s;
            if (s != 0.0f) m_longestStuck = std::max(m_longestStuck, m_run);
        }
    }

    std::uint64_t Samples() const { return m_samples; }
    std::uint64_t NonFinite() const { return m_nonFinite; }
    std::uint64_t NonZero() const { return m_nonZero; }
    // Longest run of one non-zero value in consecutive samples (of all channels interleaved).
    std::uint64_t LongestStuckRun() const { return m_longestStuck; }
    double Peak() const { return m_peak; }

private:
    std::uint64_t m_samples = 0;
    std::uint64_t m_nonFinite = 0;
    std::uint64_t m_nonZero = 0;
    std::uint64_t m_run = 0;
    std::uint64_t m_longestStuck = 0;
    float m_last = 0.0f;
    double m_peak = 0.0;
};
