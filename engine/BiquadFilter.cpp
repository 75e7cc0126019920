/*
 * Computes second-order filter coefficients by the bilinear transform and evaluates their
 * frequency response. Design keeps the raw inputs, has DesignBiquad turn limited copies into
 * coefficients, and takes the separate output factor from BiquadOutputGain. Magnitude combines
 * both parts again, so it matches what Process puts out.
 */
#include "engine/BiquadFilter.h"
#include "model/EngineDimensions.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kRate = kEngineRate;
constexpr double kDefaultFrequency = 1000.0;
constexpr double kDefaultQ = 0.7070000171661377;

double Limited(double value, double fallback, double low, double high) {
    // Infinity takes the fallback too, not the nearest limit: an infinite frequency designs at
    // 1000 Hz, while 30000 Hz is limited to 21000. NaN must go first, as clamp would let it
    // through.
    if (!std::isfinite(value)) value = fallback;
    return std::clamp(value, low, high);
}

}  // namespace

double BiquadOutputGain(int type, double gain) {
    if (type < 0 || type > 3) return 1.0;
    // A negative gain is kept and inverts the signal.
    return Limited(gain, 1.0, -kBiquadMaxGain, kBiquadMaxGain);
}

bool DesignBiquad(int type, double frequency, double gain, double q, BiquadCoefficients& c) {
    if (type < 0 || type >= kBiquadTypes) return false;
    const double pi = std::acos(-1.0);
    const double f = Limited(frequency, kDefaultFrequency, kBiquadMinFrequency, kBiquadMaxFrequency);
    const double qq = Limited(q, kDefaultQ, kBiquadMinQ, kBiquadMaxQ);
    // Peaking and shelving use the gain directly; at or below zero it would have no square root
    // (or select an unstable design), so it acts as the deepest cut.
    const double v = Limited(gain, 1.0, kBiquadMinGain, kBiquadMaxGain);
    // The tangent offsets the transform's frequency warping, so the design lands exactly on f; at
    // 11025 Hz, a quarter of the rate, k is 1.
    const double k = std::tan(pi * f / kRate);
    const double k2 = k * k;
    const double kq = k / qq;
    double b0 = 0, b1 = 0, b2 = 0;
    double a1 = 2.0 * (k2 - 1.0);
    double a2 = 1.0 - kq + k2;
    double d = 1.0 + kq + k2;
    switch (type) {
    case 0:
        b0 = k2;
        b1 = 2.0 * k2;
        b2 = k2;
        break;
    case 1:
        b0 = 1.0;
        b1 = -2.0;
        b2 = 1.0;
        break;
    case 2:
        b0 = 1.0 + k2;
        b1 = 2.0 * (k2 - 1.0);
        b2 = 1.0 + k2;
        break;
    case 3:
        b0 = kq;
        b1 = 0.0;
        b2 = -kq;
        break;
    case 4:
        // At the centre frequency the response is v; with v = 1 the numerator equals the
        // denominator and the signal passes unchanged.
        b0 = 1.0 + v * kq + k2;
        b1 = 2.0 * (k2 - 1.0);
        b2 = 1.0 - v * kq + k2;
        break;
    default: {
        const double root2 = std::sqrt(2.0);
        const double root2v = std::sqrt(2.0 * v);
        // Shelves ignore q: these replace the denominator terms with ones fixed at Q = 1/sqrt(2),
        // while a1 holds for both.
        a2 = 1.0 - root2 * k + k2;
        d = 1.0 + root2 * k + k2;
        if (type == 5) {
            b0 = v + root2v * k + k2;
            b1 = 2.0 * (k2 - v);
            b2 = v - root2v * k + k2;
        } else {
            b0 = 1.0 + root2v * k + v * k2;
            b1 = 2.0 * (v * k2 - 1.0);
            b2 = 1.0 - root2v * k + v * k2;
        }
        break;
    }
    }
    // Process has no a0 term, so everything is divided by it here.
    c.m_b0 = b0 / d;
    c.m_b1 = b1 / d;
    c.m_b2 = b2 / d;
    c.m_a1 = a1 / d;
    c.m_a2 = a2 / d;
    return true;
}

double BiquadMagnitude(const BiquadCoefficients& c, double frequency) {
    const double pi = std::acos(-1.0);
    const double w = 2.0 * pi * frequency / kRate;
    const double cw = std::cos(w), sw = std::sin(w), c2w = std::cos(2.0 * w), s2w = std::sin(2.0 * w);
    // Numerator and denominator are both multiplied by z squared, which has magnitude 1 on the
    // unit circle and so leaves the ratio unchanged.
    const double nr = c.m_b0 * c2w + c.m_b1 * cw + c.m_b2;
    const double ni = c.m_b0 * s2w + c.m_b1 * sw;
    const double dr = c2w + c.m_a1 * cw + c.m_a2;
    const double di = s2w + c.m_a1 * sw;
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

void BiquadFilter::Design(int type, double frequency, double gain, double q) {
    m_type = type;
    m_frequency = frequency;
    m_gain = gain;
    m_q = q;
    // The delay values m_x1 to m_y2 are left alone, so a redesign does not reset a running filter.
    DesignBiquad(type, frequency, gain, q, m_coefficients);
    m_outputGain = BiquadOutputGain(type, gain);
}

double BiquadFilter::Magnitude(double frequency) const {
    return BiquadMagnitude(m_coefficients, frequency) * std::fabs(m_outputGain);
}
