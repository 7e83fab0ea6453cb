#include "pageri_deinterleave.h"

#include "pageri_util.h"

void pageri_deinterleave_block(const unsigned char* in, uint32_t acc[8], int out[8],
                               pageri_corrector correct)
{
    for (int j = 0; j < 32; j++)
        for (int k = 0; k < 8; k++)
            acc[k] = (acc[k] << 1) | (in[8 * j + k] & 1);
    for (int k = 0; k < 8; k++) {
        int w = static_cast<int>(acc[k]);
        correct(w);
        out[k] = ~pageri_reverse_bits32(w) & 0x1FFFFF;
    }
}
