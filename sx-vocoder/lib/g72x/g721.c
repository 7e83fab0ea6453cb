/*
 * Binds the shared coder routines to the 4-bit tables; what adapts lives in the caller's state.
 */
#include "g72x_coder.h"

/* G.721, 32 kbit/s: 4-bit codes. */

static const short qtab_721[7] = {-124, 80, 178, 246, 300, 349, 400};
/* Mirrored, because quantize() with 7 levels numbers negative differences as 15 - i: a normalised
   log of 100 gives code 2 or 13, and both entries are 135. */
static const short _dqlntab[16] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                                   425,   373, 323, 273, 213, 135, 4,   -2048};
static const short _witab[16] = {-12,  18,  41,  64,  112, 198, 355, 1122,
                                 1122, 355, 198, 112, 64,  41,  18,  -12};
static const short _fitab[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                                 0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

static const struct g72x_coder g721 = {4, 8, 7, 0x3FFF, 5, 1, qtab_721, _dqlntab, _witab, _fitab};

int g721_encoder(int sample, int in_coding, g72x_state* state)
{
    return g72x_encode(&g721, sample, in_coding, state);
}

int g721_decoder(int code, int out_coding, g72x_state* state)
{
    return g72x_decode(&g721, code, out_coding, state);
}
