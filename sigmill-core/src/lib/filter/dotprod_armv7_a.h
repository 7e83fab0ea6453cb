#pragma once
// Dot products of the ARMv7 kernels: one running sum (one pair for complex
// items) in index order, each product rounded before it is added.

// result = sum over i < n of taps[i] * (input[2i], input[2i+1]); input holds
// n complex items as interleaved real and imaginary parts.
void dotprod_ccf_armv7_a(const float* input, const float* taps, float result[2], unsigned n);

// Sum over i < n of input[i] * taps[i]; 0 for n = 0.
float dotprod_fff_armv7_a(const float* input, const float* taps, unsigned n);
