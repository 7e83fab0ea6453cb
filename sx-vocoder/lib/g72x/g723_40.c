/*
 * Binds the shared coder routines to the 5-bit tables, with the adaptive state held by the caller.
 */
#include "g72x_coder.h"

/* G.723, 40 kbit/s: 5-bit codes. */

static const short qtab_723_40[15] = {-122, -16, 68,  139, 198, 250, 298, 339,
                                      378,  413, 445, 475, 502, 528, 553};
/* Entries i and 31 - i are equal, because quantize() with 15 levels numbers negative differences
   downwards from 31. A normalised log of 100 lies between 68 and 139, so the code is 3 or 28, and
   both entries are 104. */
static const short _dqlntab[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                                   459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                                   395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
static const short _witab[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,
                                 4512,  5728,  7008,  8960,  11456, 14080, 16928, 22272,
                                 22272, 16928, 14080, 11456, 8960,  7008,  5728,  4512,
                                 3200,  1856,  1312,  1280,  1248,  768,   448,   448};
static const short _fitab[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200,
                                 0x200, 0x200, 0x400, 0x600, 0x800, 0xA00, 0xC00, 0xC00,
                                 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400, 0x200, 0x200,
                                 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

/* The members are set by position, so the order here must follow the struct. */
static const struct g72x_coder g723_40 = {5, 16,          15,       0x7FFF, 0,
                                          0, qtab_723_40, _dqlntab, _witab, _fitab};

int g723_40_encoder(int sample, int in_coding, g72x_state* state)
{
    return g72x_encode(&g723_40, sample, in_coding, state);
}

int g723_40_decoder(int code, int out_coding, g72x_state* state)
{
    return g72x_decode(&g723_40, code, out_coding, state);
}
