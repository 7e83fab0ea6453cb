#pragma once
/* Reduction of a sum of logarithms modulo nn = 2^m - 1, shared by the codec's
 * sources. */

#include "reed_solomon.h"

static inline int sx_rs_modnn(const struct sx_rs_codec* rs, int x)
{
    while (x >= rs->block_length) {
        x -= rs->block_length;
        x = (x & rs->block_length) + (x >> rs->symbol_bits);
    }
    return x;
}
