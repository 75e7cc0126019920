// The per-sample arithmetic of the kit mixer: velocity and pan tables, how a note combines its
// eight partials, the two clips and the 16-bit conversion. Pure functions, callable from the
// audio thread (no allocation, no lock).
#pragma once

#include "model/EngineDimensions.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

// VelocityGain[v] = (v / 127)^2.
extern const std::array<double, 128> VelocityGain;
// PanCos[i] = cos(i * pi / 200), PanSin[i] = sin(i * pi / 200): index i is a voice pan of i / 100.
extern const std::array<double, 101> PanCos;
extern const std::array<double, 101> PanSin;

struct StereoGain {
    double m_left = 0.0;
    double m_right = 0.0;
};

// Table index of a voice pan: floor(pan * 100), limited to the table; NaN sits in the centre.
int PanIndex(double voicePan);
// A mixer value (instrument level, pan, master) limited to 0..1; NaN gives the fallback.
double LimitControl(double value, double fallback);
// Left and right gains of a note: the voice pan places it with a constant-power law and the
// instrument pan (limited to 0..1, NaN centre) moves one channel's share into the other.
StereoGain PanGains(double voicePan, double instrumentPan);

// Mixes frames samples of the eight partial blocks into out by partial 1's amplitude-modulation
// source s and offset D: s = 0 sums them; s = k (1..7) multiplies P1 by (P(k+1) + D) and adds the
// other six; any other source gives silence.
void CombinePartials(const std::array<const double*, kPartialCount>& partials, int frames, int source, double offset,
                     double* out);

// A mix value made safe: non-finite gives 0, then limited to -1..1.
inline double LimitSample(double x) {
    if (!std::isfinite(x)) return 0.0;
    return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
}

// trunc(LimitSample(x) * 32767): 1.5 gives 32767, -1.5 gives -32767, 0.5 gives 16383.
inline std::int16_t ToPcm16(double x) { return static_cast<std::int16_t>(LimitSample(x) * 32767.0); }

// A mix value as the float nearest to it that still gives its 16-bit frame (at most one step of
// float away from the nearest float), so that a host's float output and the 16-bit rendering of
// the same mix agree frame for frame; non-finite gives 0. Not limited to -1..1.
inline float Pcm16KeepingFloat(double x) {
    if (!std::isfinite(x)) return 0.0f;
    const float nearest = static_cast<float>(x);
    if (ToPcm16(nearest) == ToPcm16(x)) return nearest;
    const float toward = x > nearest ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return std::nextafter(nearest, toward);
}
