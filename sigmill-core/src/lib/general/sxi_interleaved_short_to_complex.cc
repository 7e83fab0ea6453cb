/*
 * Joins consecutive shorts into complex values, real part first, imaginary part second.
 */
#include "sxi_interleaved_short_to_complex.h"

void sxi_interleaved_short_to_complex(const short* in, sx_complex* out, int count)
{
    for (int i = 0; i < count / 2; i++)
        out[i] = sx_complex(static_cast<float>(in[2 * i]), static_cast<float>(in[2 * i + 1]));
}
