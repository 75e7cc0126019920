/*
 * Builds the velocity and pan tables, then supplies the gains and the partial mix that a note
 * needs. PanGains looks the voice pan up in the cosine and sine tables and lets the instrument pan
 * shift the balance. The tables are filled during static initialisation, so initialisers in other
 * files must not depend on them.
 */
#include "engine/NoteMix.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::array<double, 128> BuildVelocityGain() {
    std::array<double, 128> table{};
    for (int v = 0; v < 128; ++v) table[v] = (v / 127.0) * (v / 127.0);
    return table;
}

template <double (*F)(double)>
std::array<double, 101> BuildPanTable() {
    std::array<double, 101> table{};
    for (int i = 0; i <= 100; ++i) table[i] = F(i * kPi / 200.0);
    return table;
}

double Cos(double x) { return std::cos(x); }
double Sin(double x) { return std::sin(x); }

}  // namespace

const std::array<double, 128> VelocityGain = BuildVelocityGain();
const std::array<double, 101> PanCos = BuildPanTable<Cos>();
const std::array<double, 101> PanSin = BuildPanTable<Sin>();

int PanIndex(double voicePan) {
    if (std::isnan(voicePan)) return 50;
    const double j = std::floor(voicePan * 100.0);
    // The limits are applied while the value is still a double, because converting one outside
    // int's range is undefined.
    return j < 0.0 ? 0 : (j > 100.0 ? 100 : static_cast<int>(j));
}

double LimitControl(double value, double fallback) {
    if (std::isnan(value)) return fallback;
    return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
}

StereoGain PanGains(double voicePan, double instrumentPan) {
    const int j = PanIndex(voicePan);
    const double c = PanCos[j];
    const double s = PanSin[j];
    const double p = LimitControl(instrumentPan, 0.5);
    StereoGain gain;
    // Both branches keep left plus right equal to c + s and meet at p = 0.5. With c = s = 0.707
    // and p = 0.75, left is 0.354 and right 1.061.
    if (p >= 0.5) {
        gain.m_left = c * (2.0 - 2.0 * p);
        gain.m_right = s + c * (2.0 * p - 1.0);
    } else {
        gain.m_left = c + s * (1.0 - 2.0 * p);
        gain.m_right = s * 2.0 * p;
    }
    return gain;
}

// Audio thread.
void CombinePartials(const std::array<const double*, kPartialCount>& p, int frames, int source, double offset, double* out) {
    if (source == 0) {
        for (int i = 0; i < frames; ++i)
            out[i] = p[0][i] + p[1][i] + p[2][i] + p[3][i] + p[4][i] + p[5][i] + p[6][i] + p[7][i];
        return;
    }
    if (source < 1 || source > 7) {
        for (int i = 0; i < frames; ++i) out[i] = 0.0;
        return;
    }
    const double* modulator = p[source];
    for (int i = 0; i < frames; ++i) {
        double x = (modulator[i] + offset) * p[0][i];
        // The modulator is heard only through the product, so it is left out of the sum.
        for (int k = 1; k < kPartialCount; ++k)
            if (k != source) x += p[k][i];
        out[i] = x;
    }
}
