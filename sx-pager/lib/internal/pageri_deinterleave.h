#pragma once
// Block de-interleaving of one FLEX phase: 256 bits into eight code words.

#include <cstdint>

typedef int (*pageri_corrector)(int& data);

// Shifts in[8j + k] (j = 0 ... 31) into acc[k], so that in[k] ends in bit 31
// and in[248 + k] in bit 0; then corrects a copy of each word with `correct`
// and writes its first 21 received bits, inverted, earliest bit least
// significant, to out[k]. The accumulators keep the uncorrected words.
void pageri_deinterleave_block(const unsigned char* in, uint32_t acc[8], int out[8],
                               pageri_corrector correct);
