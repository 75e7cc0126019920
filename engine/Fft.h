// Radix-2 discrete Fourier transform, used at start-up to build the oscillator tables.
#pragma once

#include <vector>

// In place forward transform X[n] = Σ x[m] e^(-2πi m n / N) of the complex sequence
// (real, imag). The size must be a power of two and both vectors equally long; returns false
// and leaves them unchanged otherwise. Allocates nothing.
bool ForwardFft(std::vector<double>& real, std::vector<double>& imag);
