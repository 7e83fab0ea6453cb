#pragma once
// Reversal of tap vectors: FIR kernels and filters keep their taps reversed,
// so that the first tap given multiplies the newest sample.

#include <sx_types.h>

#include <complex>
#include <vector>

// A new vector whose element i is element N - 1 - i of taps.
std::vector<float> sx_reverse(const std::vector<float>& taps);
std::vector<sx_complex> sx_reverse(const std::vector<sx_complex>& taps);
