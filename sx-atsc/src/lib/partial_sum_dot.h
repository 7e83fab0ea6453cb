#pragma once
// The equalisers' dot product of float samples and double taps.

// Four single-precision partial sums over taps k, k + 4, ...; each step is
// done in double and kept in float; then ((s0 + s1) + s2) + s3. n is a
// multiple of 4. The lanes are independent, so they may run side by side.
inline float partial_sum_dot(const float* x, const double* taps, int n)
{
    float acc0 = 0, acc1 = 0, acc2 = 0, acc3 = 0;
    for (int k = 0; k < n; k += 4) {
        acc0 = static_cast<float>(acc0 + x[k] * taps[k]);
        acc1 = static_cast<float>(acc1 + x[k + 1] * taps[k + 1]);
        acc2 = static_cast<float>(acc2 + x[k + 2] * taps[k + 2]);
        acc3 = static_cast<float>(acc3 + x[k + 3] * taps[k + 3]);
    }
    return ((acc0 + acc1) + acc2) + acc3;
}
