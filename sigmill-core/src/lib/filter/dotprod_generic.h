#pragma once
// Reference block-structured dot products. n counts blocks; a count of 0
// gives 0 and reads nothing.

// Blocks of 4 floats of each array; four lane sums added ((s0+s1)+s2)+s3.
float float_dotprod_generic(const float* input, const float* taps, unsigned n);

// Blocks of 4 shorts of each array; four 32-bit lane sums that wrap modulo 2^32.
int short_dotprod_generic(const short* input, const short* taps, unsigned n);

// Blocks of 4 shorts of input and 8 floats of taps, of which input[0..1]
// and taps[0..3] are used: result = (x0*taps[0] + x1*taps[2],
// x0*taps[1] + x1*taps[3]) summed over blocks.
void complex_dotprod_generic(const short* input, const float* taps, unsigned n, float result[2]);

// Blocks of 8 floats of each array, of which the first two complex values
// are multiplied; result is the complex sum.
void ccomplex_dotprod_generic(const float* input, const float* taps, unsigned n, float result[2]);
