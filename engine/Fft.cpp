/*
 * Permutes both arrays into bit-reversed order, then merges neighbouring transforms of length 1
 * into 2, 4 and so on up to n, so the result ends in natural order without a second buffer.
 */
#include "engine/Fft.h"

#include <cmath>
#include <utility>

bool ForwardFft(std::vector<double>& real, std::vector<double>& imag) {
    const size_t n = real.size();
    if (n == 0 || imag.size() != n || (n & (n - 1)) != 0) return false;

    // Bit-reversed order first, then butterflies of growing span.
    for (size_t i = 1, j = 0; i < n; ++i) {
        // Adds one to j from the top bit downwards, which keeps j the mirrored i: for n = 8, j
        // runs 4, 2, 6, 1, 5, 3, 7.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j |= bit;
        // Each pair is met twice; without this test the second swap would undo the first.
        if (i < j) {
            std::swap(real[i], real[j]);
            std::swap(imag[i], imag[j]);
        }
    }
    const double pi = std::acos(-1.0);
    for (size_t span = 2; span <= n; span <<= 1) {
        const size_t half = span / 2;
        for (size_t k = 0; k < half; ++k) {
            // Each twiddle factor directly from its angle: no accumulated rounding.
            const double angle = -2.0 * pi * double(k) / double(span);
            const double wr = std::cos(angle);
            const double wi = std::sin(angle);
            for (size_t start = k; start < n; start += span) {
                const size_t other = start + half;
                const double tr = wr * real[other] - wi * imag[other];
                const double ti = wr * imag[other] + wi * real[other];
                real[other] = real[start] - tr;
                imag[other] = imag[start] - ti;
                real[start] += tr;
                imag[start] += ti;
            }
        }
    }
    return true;
}
