/*
 * Computes the parity symbols as the remainder of a polynomial division, taking the data one
 * symbol at a time. Field additions are XORs, and products are sums of logarithms looked up in the
 * codec's tables.
 */
#include "reed_solomon.h"
#include "rs_modnn.h"

#include <string.h>

void encode_rs_char(void* handle, const unsigned char* data, unsigned char* parity)
{
    const struct sx_rs_codec* rs = (const struct sx_rs_codec*)handle;
    const int nn = rs->block_length;
    const int np = rs->parity_count;
    if (np == 0)
        return;
    const unsigned char* alpha = rs->exp_table;
    const unsigned char* index = rs->log_table;
    const unsigned char* g = rs->generator;

    /* A shift register that divides data(x) x^np by the generator. */
    memset(parity, 0, (size_t)np);
    for (int i = 0; i < nn - np; i++) {
        const int feedback = index[data[i] ^ parity[0]];
        /* The value nn is the logarithm of zero: such a feedback adds nothing, and the register
           only shifts. */
        if (feedback != nn) {
            for (int j = 1; j < np; j++)
                parity[j] ^= alpha[sx_rs_modnn(rs, feedback + g[np - j])];
        }
        memmove(&parity[0], &parity[1], (size_t)np - 1);
        parity[np - 1] = feedback != nn ? alpha[sx_rs_modnn(rs, feedback + g[0])] : 0;
    }
}
