#include "g72x.h"

#include "g711.h"

/* G72X_LIBAVCODEC_ROUNDING is defined only in a build for the tests: it
 * takes libavcodec's G.726 choices at the three places where they differ
 * from G.726 (the scale-factor mix rounded once, the 40 kbit/s zero-section
 * leak 2^-8 instead of 2^-9, and a 40 kbit/s difference on one of the two
 * negative decision levels quantised into the interval below), so that the
 * tests can show that nothing else differs. */

/* Index of the first of the powers of two 1, 2, 4 ... 0x4000 above val, or
 * 15 when there is none: the bit length of val, for val of 0 and above. */
static int quan_power2(int val)
{
    int n;
    if (val <= 0)
        return 0;
    n = 32 - __builtin_clz((unsigned int)val);
    return n < 15 ? n : 15;
}

/* Index of the first table entry above val, or size when there is none. */
static int quan(int val, const short* table, int size)
{
    int i;
    for (i = 0; i < size; i++)
        if (val < table[i])
            break;
    return i;
}

/* Product of a predictor coefficient and a value in floating form, in the
 * format of G.726's FMULT. */
static int fmult(int an, int srn)
{
    short anmag, anexp, anmant;
    short wanexp, wanmant;
    short retval;

    anmag = (short)((an > 0) ? an : ((-an) & 0x1FFF));
    anexp = (short)(quan_power2(anmag) - 6);
    anmant = (short)((anmag == 0) ? 32 : (anexp >= 0) ? anmag >> anexp : anmag << -anexp);
    wanexp = (short)(anexp + ((srn >> 6) & 0xF) - 13);
    wanmant = (short)((anmant * (srn & 077) + 0x30) >> 4);
    retval = (short)((wanexp >= 0) ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
    return ((an ^ srn) < 0) ? -retval : retval;
}

void g72x_init_state(g72x_state* state)
{
    int i;
    state->yl = 34816;
    state->yu = 544;
    state->dms = 0;
    state->dml = 0;
    state->ap = 0;
    for (i = 0; i < 2; i++) {
        state->a[i] = 0;
        state->pk[i] = 0;
        state->sr[i] = 32;
    }
    for (i = 0; i < 6; i++) {
        state->b[i] = 0;
        state->dq[i] = 32;
    }
    state->td = 0;
}

int predictor_zero(g72x_state* state)
{
    int i;
    int sezi = fmult(state->b[0] >> 2, state->dq[0]);
    for (i = 1; i < 6; i++)
        sezi += fmult(state->b[i] >> 2, state->dq[i]);
    return sezi;
}

int predictor_pole(g72x_state* state)
{
    return fmult(state->a[1] >> 2, state->sr[1]) + fmult(state->a[0] >> 2, state->sr[0]);
}

int step_size(g72x_state* state)
{
    int y, dif, al;
#ifdef G72X_LIBAVCODEC_ROUNDING
    al = state->ap >= 256 ? 64 : state->ap >> 2;
    return (int)((state->yl + (state->yu - (int)(state->yl >> 6)) * al) >> 6);
#endif
    if (state->ap >= 256)
        return state->yu;
    y = (int)(state->yl >> 6);
    dif = state->yu - y;
    al = state->ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int quantize(int d, int y, const short* table, int size)
{
    short dqm, exp, mant, dl, dln;
    int i;

    dqm = (short)(d < 0 ? -d : d);
    exp = (short)quan_power2(dqm >> 1);
    mant = (short)(((dqm << 7) >> exp) & 0x7F);
    dl = (short)((exp << 7) + mant);
    dln = (short)(dl - (short)(y >> 2));
    i = quan(dln, table, size);
#ifdef G72X_LIBAVCODEC_ROUNDING
    if (size == 15 && i > 0 && i <= 2 && dln == table[i - 1])
        i--;
#endif
    if (d < 0)
        return (size << 1) + 1 - i;
    if (i == 0)
        return (size << 1) + 1;
    return i;
}

int reconstruct(int sign, int dqln, int y)
{
    short dql, dex, dqt, dq;

    dql = (short)(dqln + (y >> 2));
    if (dql < 0)
        return sign ? -0x8000 : 0;
    dex = (dql >> 7) & 15;
    dqt = (short)(128 + (dql & 127));
    dq = (short)((dqt << 7) >> (14 - dex));
    return sign ? (dq - 0x8000) : dq;
}

/* The floating form of G.726: exponent in bits 6-9, six mantissa bits, and
 * 0x400 subtracted for a negative value. */
static short float_of(int mag, int negative)
{
    int exp = quan_power2(mag);
    short f = (short)((exp << 6) + ((mag << 6) >> exp));
    return negative ? (short)(f - 0x400) : f;
}

void update(int code_size, int y, int wi, int fi, int dq, int sr, int dqsez, g72x_state* state)
{
    int cnt;
    short mag;
    short a2p = 0;
    short a1ul;
    short pks1;
    short fa1;
    char tr;
    short ylint, thr1, thr2, dqthr;
    short ylfrac;
    short pk0;

    pk0 = (short)((dqsez < 0) ? 1 : 0);
    mag = (short)(dq & 0x7FFF);

    /* Transition detector. */
    ylint = (short)(state->yl >> 15);
    ylfrac = (short)((state->yl >> 10) & 0x1F);
    thr1 = (short)((32 + ylfrac) << ylint);
    thr2 = (short)((ylint > 9) ? 31 << 10 : thr1);
    dqthr = (short)((thr2 + (thr2 >> 1)) >> 1);
    if (state->td == 0)
        tr = 0;
    else if (mag <= dqthr)
        tr = 0;
    else
        tr = 1;

    /* Scale factor adaptation. */
    state->yu = (short)(y + ((wi - y) >> 5));
    if (state->yu < 544)
        state->yu = 544;
    else if (state->yu > 5120)
        state->yu = 5120;
    state->yl += state->yu + ((-state->yl) >> 6);

    /* Predictor coefficients. */
    if (tr == 1) {
        state->a[0] = 0;
        state->a[1] = 0;
        for (cnt = 0; cnt < 6; cnt++)
            state->b[cnt] = 0;
    } else {
        pks1 = pk0 ^ state->pk[0];

        a2p = (short)(state->a[1] - (state->a[1] >> 7));
        if (dqsez != 0) {
            fa1 = (short)(pks1 ? state->a[0] : -state->a[0]);
            if (fa1 < -8191)
                a2p -= 0x100;
            else if (fa1 > 8191)
                a2p += 0xFF;
            else
                a2p += fa1 >> 5;

            if (pk0 ^ state->pk[1]) {
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p -= 0x80;
            } else if (a2p <= -12416)
                a2p = -12288;
            else if (a2p >= 12160)
                a2p = 12288;
            else
                a2p += 0x80;
        }
        state->a[1] = a2p;

        state->a[0] -= state->a[0] >> 8;
        if (dqsez != 0) {
            if (pks1 == 0)
                state->a[0] += 192;
            else
                state->a[0] -= 192;
        }
        a1ul = (short)(15360 - a2p);
        if (state->a[0] < -a1ul)
            state->a[0] = (short)-a1ul;
        else if (state->a[0] > a1ul)
            state->a[0] = a1ul;

        for (cnt = 0; cnt < 6; cnt++) {
#ifdef G72X_LIBAVCODEC_ROUNDING
            code_size = 4;
#endif
            if (code_size == 5)
                state->b[cnt] -= state->b[cnt] >> 9;
            else
                state->b[cnt] -= state->b[cnt] >> 8;
            if (dq & 0x7FFF) {
                if ((dq ^ state->dq[cnt]) >= 0)
                    state->b[cnt] += 128;
                else
                    state->b[cnt] -= 128;
            }
        }
    }

    for (cnt = 5; cnt > 0; cnt--)
        state->dq[cnt] = state->dq[cnt - 1];
    if (mag == 0)
        state->dq[0] = (short)((dq >= 0) ? 0x20 : 0xFC20);
    else
        state->dq[0] = float_of(mag, dq < 0);

    state->sr[1] = state->sr[0];
    if (sr == 0)
        state->sr[0] = 0x20;
    else if (sr > 0)
        state->sr[0] = float_of(sr, 0);
    else if (sr > -32768)
        state->sr[0] = float_of(-sr, 1);
    else
        state->sr[0] = (short)0xFC20;

    state->pk[1] = state->pk[0];
    state->pk[0] = pk0;

    /* Tone detector. */
    if (tr == 1)
        state->td = 0;
    else if (a2p < -11776)
        state->td = 1;
    else
        state->td = 0;

    /* Adaptation speed control. */
    state->dms += (short)((fi - state->dms) >> 5);
    state->dml += (short)(((fi << 2) - state->dml) >> 7);

    if (tr == 1)
        state->ap = 256;
    else if (y < 1536)
        state->ap += (0x200 - state->ap) >> 4;
    else if (state->td == 1)
        state->ap += (0x200 - state->ap) >> 4;
    else if ((((state->dms << 2) - state->dml) < 0
                  ? -((state->dms << 2) - state->dml)
                  : ((state->dms << 2) - state->dml)) >= (state->dml >> 3))
        state->ap += (0x200 - state->ap) >> 4;
    else
        state->ap += (-state->ap) >> 4;
}

int tandem_adjust_alaw(int sr, int se, int y, int i, int sign, const short* qtab)
{
    unsigned char sp;
    short dx;
    int id, sd, im, imx;

    if (sr <= -32768)
        sr = -1;
    sp = linear2alaw((sr >> 1) * 8);
    dx = (short)((alaw2linear(sp) >> 2) - se);
    id = quantize(dx, y, qtab, sign - 1);
    if (id == i)
        return sp;
    /* Codes ordered 8 ... 15, 0 ... 7 become monotonic when biased. */
    im = i ^ sign;
    imx = id ^ sign;
    if (imx > im) { /* the next lower value */
        if (sp & 0x80)
            sd = (sp == 0xD5) ? 0x55 : ((sp ^ 0x55) - 1) ^ 0x55;
        else
            sd = (sp == 0x2A) ? 0x2A : ((sp ^ 0x55) + 1) ^ 0x55;
    } else { /* the next higher value */
        if (sp & 0x80)
            sd = (sp == 0xAA) ? 0xAA : ((sp ^ 0x55) + 1) ^ 0x55;
        else
            sd = (sp == 0x55) ? 0xD5 : ((sp ^ 0x55) - 1) ^ 0x55;
    }
    return sd;
}

int tandem_adjust_ulaw(int sr, int se, int y, int i, int sign, const short* qtab)
{
    unsigned char sp;
    short dx;
    int id, sd, im, imx;

    if (sr <= -32768)
        sr = 0;
    sp = linear2ulaw(sr * 4);
    dx = (short)((ulaw2linear(sp) >> 2) - se);
    id = quantize(dx, y, qtab, sign - 1);
    if (id == i)
        return sp;
    im = i ^ sign;
    imx = id ^ sign;
    if (imx > im) { /* the next lower value */
        if (sp & 0x80)
            sd = (sp == 0xFF) ? 0x7E : sp + 1;
        else
            sd = (sp == 0) ? 0 : sp - 1;
    } else { /* the next higher value */
        if (sp & 0x80)
            sd = (sp == 0x80) ? 0x80 : sp - 1;
        else
            sd = (sp == 0x7F) ? 0xFE : sp + 1;
    }
    return sd;
}
