/*
 * Binds the shared coder routines to the 3-bit tables, keeping the adaptive state with the caller.
 */
#include "g72x_coder.h"

/* G.723, 24 kbit/s: 3-bit codes. */

static const short qtab_723_24[3] = {8, 218, 331};
/* Mirrored around the middle: a log of 100 gives code 1 or 6, and both entries are 135. */
static const short _dqlntab[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
static const short _witab[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
static const short _fitab[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

static const struct g72x_coder g723_24 = {3, 4,           3,        0x3FFF, 0,
                                          0, qtab_723_24, _dqlntab, _witab, _fitab};

int g723_24_encoder(int sample, int in_coding, g72x_state* state)
{
    return g72x_encode(&g723_24, sample, in_coding, state);
}

int g723_24_decoder(int code, int out_coding, g72x_state* state)
{
    return g72x_decode(&g723_24, code, out_coding, state);
}
