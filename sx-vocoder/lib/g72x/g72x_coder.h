#pragma once
/* One encoder and decoder body for the three ADPCM rates; each rate gives
 * its code width and tables. */

#include "g72x.h"

struct g72x_coder {
    int bits;             /* code width n */
    int sign;             /* value of the code's sign bit */
    int qtab_size;        /* length of the decision table */
    int dq_mask;          /* magnitude mask of a negative dq */
    int witab_shift;      /* the weights are passed shifted left by this */
    int full_width_sum;   /* the encoder shifts the unwrapped estimate sum */
    const short* qtab;    /* decision table */
    const short* dqlntab; /* log magnitude of the quantised difference */
    const short* witab;   /* scale-factor weights */
    const short* fitab;   /* speed-control weights */
};

int g72x_encode(const struct g72x_coder* c, int sample, int in_coding, g72x_state* state);
int g72x_decode(const struct g72x_coder* c, int code, int out_coding, g72x_state* state);
