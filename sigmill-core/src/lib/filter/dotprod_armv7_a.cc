/*
 * Plain scalar loops that add products strictly in index order, because float addition rounds at
 * each step and another grouping could change the result.
 */
#include <dotprod_armv7_a.h>

void dotprod_ccf_armv7_a(const float* input, const float* taps, float result[2], unsigned n)
{
    float re = 0, im = 0;
    for (unsigned i = 0; i < n; i++) {
        re += taps[i] * input[2 * i];
        im += taps[i] * input[2 * i + 1];
    }
    result[0] = re;
    result[1] = im;
}

float dotprod_fff_armv7_a(const float* input, const float* taps, unsigned n)
{
    float sum = 0;
    for (unsigned i = 0; i < n; i++)
        sum += input[i] * taps[i];
    return sum;
}
