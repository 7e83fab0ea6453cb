/*
 * Runs ADPCM coding and decoding for whichever rate the passed table set describes. Both
 * directions derive the same estimates from the state and finish in the same reconstruction step,
 * so an encoder and a decoder that start from equal states and see the same codes can stay in
 * step. The encoder therefore decodes its own code before returning it.
 */
#include "g72x_coder.h"

#include "g711.h"

/* The estimates shared by encoding and decoding: sez, se and y. */
static void estimate(g72x_state* state, int wrap, short* sez, short* se, short* y)
{
    short sezi = (short)predictor_zero(state);
    /* Wrapping matters once the sum leaves 16 bits: 40000 becomes -25536 and halves to -12768,
       while the unwrapped sum halves to 20000. */
    int sum = sezi + predictor_pole(state);
    *sez = (short)(sezi >> 1);
    *se = wrap ? (short)((short)sum >> 1) : (short)(sum >> 1);
    *y = (short)step_size(state);
}

/* Reconstructs the sample of code i and advances the state; returns sr. */
static short reconstruct_and_update(const struct g72x_coder* c, int i, short sez, short se, short y,
                                    g72x_state* state)
{
    short dq = (short)reconstruct(i & c->sign, c->dqlntab[i], y);
    /* A negative dq is sign and magnitude, not two's complement, so the mask extracts the
       magnitude to subtract. */
    short sr = (short)((dq < 0) ? se - (dq & c->dq_mask) : se + dq);
    short dqsez = (short)(sr + sez - se);
    /* Multiplying by a power of two stays defined for negative weights, where a left shift would
       not. */
    update(c->bits, y, c->witab[i] * (1 << c->witab_shift), c->fitab[i], dq, sr, dqsez, state);
    return sr;
}

int g72x_encode(const struct g72x_coder* c, int sample, int in_coding, g72x_state* state)
{
    short sl, sez, se, y, d;
    int i;

    switch (in_coding) {
    case AUDIO_ENCODING_ALAW:
        sl = (short)(alaw2linear((unsigned char)(sample & 0xFF)) >> 2);
        break;
    case AUDIO_ENCODING_ULAW:
        sl = (short)(ulaw2linear((unsigned char)(sample & 0xFF)) >> 2);
        break;
    case AUDIO_ENCODING_LINEAR:
        sl = (short)(sample >> 2); /* 14-bit range */
        break;
    default:
        /* Returns before the state is touched. */
        return -1;
    }
    estimate(state, !c->full_width_sum, &sez, &se, &y);
    d = (short)(sl - se);
    i = (short)quantize(d, y, c->qtab, c->qtab_size);
    reconstruct_and_update(c, i, sez, se, y, state);
    return i;
}

int g72x_decode(const struct g72x_coder* c, int code, int out_coding, g72x_state* state)
{
    short sez, se, y, sr;
    /* Keeps the table index within the code width: with 4 bits, 0x1F becomes 15. */
    int i = code & ((1 << c->bits) - 1);

    estimate(state, 1, &sez, &se, &y);
    sr = reconstruct_and_update(c, i, sez, se, y, state);
    switch (out_coding) {
    case AUDIO_ENCODING_ALAW:
        return tandem_adjust_alaw(sr, se, y, i, c->sign, c->qtab);
    case AUDIO_ENCODING_ULAW:
        return tandem_adjust_ulaw(sr, se, y, i, c->sign, c->qtab);
    case AUDIO_ENCODING_LINEAR:
        /* Undoes the encoder's shift to 14 bits: 1003 goes in as 250 and returns as 1000. */
        return sr * 4;
    default:
        return -1;
    }
}
