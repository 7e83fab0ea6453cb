/*
 * Widens unsigned bytes to float one element at a time; each value is exact.
 */
#include "sxi_uchar_to_float.h"

void sxi_uchar_to_float(const unsigned char* in, float* out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = static_cast<float>(in[i]);
}
