// Second-order filters of a partial's filter bank (direct form I), designed at 44100 Hz from a
// type, frequency, gain and Q.
#pragma once

constexpr int kBiquadTypes = 7;  // 0 low-pass … 6 low shelving

struct BiquadCoefficients {
    double m_b0 = 0.0;
    double m_b1 = 0.0;
    double m_b2 = 0.0;
    double m_a1 = 0.0;
    double m_a2 = 0.0;
};

// Design limits applied where the coefficients are computed; the stored parameters are never
// changed. Files may hold any value, the editors stay well inside these.
constexpr double kBiquadMinFrequency = 1.0;
constexpr double kBiquadMaxFrequency = 21000.0;  // below half the rate, where tan() turns
constexpr double kBiquadMinQ = 0.01;
constexpr double kBiquadMaxQ = 1000.0;  // beyond it the poles sit on the unit circle
constexpr double kBiquadMinGain = 0.00001;  // -100 dB: peaking and shelving gains below it cut this deep
constexpr double kBiquadMaxGain = 100000.0;  // +100 dB

// The coefficients for type 0..6 at the given frequency (Hz), linear gain and Q, each divided
// by the design's a0. A type outside 0..6 leaves the coefficients unchanged and returns false.
// Used by the engine and by the biquad dialog's plot. Any thread; no allocation.
bool DesignBiquad(int type, double frequency, double gain, double q, BiquadCoefficients& coefficients);

// |H| at a frequency (Hz) of the coefficients alone (without the output gain of types 0..3).
double BiquadMagnitude(const BiquadCoefficients& coefficients, double frequency);

// The factor types 0..3 apply to their output (the gain kept finite and within ±kBiquadMaxGain);
// 1 for the other types.
double BiquadOutputGain(int type, double gain);

class BiquadFilter {
public:
    // Note-building thread (or the audio thread before processing): stores the inputs and
    // designs; a type outside 0..6 keeps the previous coefficients.
    void Design(int type, double frequency, double gain, double q);

    // Audio thread, once per sample: six multiplications and additions and the gain rule.
    double Process(double x) {
        const BiquadCoefficients& c = m_coefficients;
        const double y = c.m_b0 * x + c.m_b1 * m_x1 + c.m_b2 * m_x2 - c.m_a1 * m_y1 - c.m_a2 * m_y2;
        m_y2 = m_y1;
        m_x2 = m_x1;
        m_x1 = x;
        m_y1 = y;
        return y * m_outputGain;
    }

    // |H| at a frequency (Hz) including the gain rule.
    double Magnitude(double frequency) const;

    int m_type = 0;
    double m_frequency = 0.0;
    double m_gain = 0.0;
    double m_q = 0.0;
    BiquadCoefficients m_coefficients;
    double m_outputGain = 0.0;
    double m_x1 = 0.0;
    double m_x2 = 0.0;
    double m_y1 = 0.0;
    double m_y2 = 0.0;
};
