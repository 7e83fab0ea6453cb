/*
 * Converts between linear samples and 8-bit A-law or u-law codes. The encoders find the segment of
 * the magnitude with search() and keep four bits below its leading part; the decoders rebuild a
 * value inside that interval. The direct conversions between the two laws go through the tables
 * instead. Nothing is kept between calls.
 */
#include "g711.h"

/* Upper bounds of the eight segments of a magnitude. */
static const short seg_end[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

/* u-law magnitude code of each A-law magnitude code. */
static const unsigned char _a2u[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,
    27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,  35,  35,  36,  37,  38,  39,  40,  41,
    42,  43,  44,  45,  46,  47,  48,  48,  49,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,
    59,  60,  61,  62,  63,  64,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    77,  78,  79,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

/* A-law magnitude code plus one of each u-law magnitude code. */
static const unsigned char _u2a[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   8,   9,   10,  11,
    12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  27,  29,  31,  33,  34,
    35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  46,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  59,  60,  61,  62,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
    115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128};

/* Index of the first segment whose bound is at least val; 8 for none. */
static int search(int val)
{
    int i;
    for (i = 0; i < 8; i++)
        if (val <= seg_end[i])
            return i;
    return 8;
}

unsigned char linear2alaw(int pcm_val)
{
    int mask, seg, mag;
    if (pcm_val >= 0) {
        /* 0x55 inverts alternate bits, and 0xD5 also sets the sign bit for values of 0 and above.
           For example 1000 falls in segment 2 with step 15, and 0x2F ^ 0xD5 is 0xFA. */
        mask = 0xD5;
        mag = pcm_val;
    } else {
        mask = 0x55;
        /* Inputs from -1 to -8 land on magnitude 0. */
        mag = -pcm_val - 8;
        if (mag < 0)
            mag = 0;
    }
    seg = search(mag);
    if (seg >= 8)
        return (unsigned char)(0x7F ^ mask);
    /* Segments 0 and 1 have the same step of 16; from there the step doubles with each segment. */
    int step = seg < 2 ? (mag >> 4) & 0x0F : (mag >> (seg + 3)) & 0x0F;
    return (unsigned char)(((seg << 4) | step) ^ mask);
}

int alaw2linear(unsigned char a_val)
{
    /* 0xFA gives 0xAF: segment 2, t = (240 + 264) << 1 = 1008, the middle of the interval that
       holds 1000. */
    int c = a_val ^ 0x55;
    int t = (c & 0x0F) << 4;
    int seg = (c & 0x70) >> 4;
    if (seg == 0)
        t += 8;
    else if (seg == 1)
        t += 0x108;
    else
        t = (t + 0x108) << (seg - 1);
    return (c & 0x80) ? t : -t;
}

/* Added to the magnitude before the segment search and taken off again when decoding. */
#define BIAS 0x84

unsigned char linear2ulaw(int pcm_val)
{
    int mask, seg, mag;
    if (pcm_val < 0) {
        mag = BIAS - pcm_val;
        mask = 0x7F;
    } else {
        mag = pcm_val + BIAS;
        mask = 0xFF;
    }
    seg = search(mag);
    /* The bias brings this on above 32635, where the largest code is returned. */
    if (seg >= 8)
        return (unsigned char)(0x7F ^ mask);
    /* 1000 becomes 1132, segment 3 and step 1, so the code is 0x31 ^ 0xFF = 0xCE, which decodes to
       988. */
    return (unsigned char)(((seg << 4) | ((mag >> (seg + 3)) & 0x0F)) ^ mask);
}

int ulaw2linear(unsigned char u_val)
{
    int c = ~u_val & 0xFF;
    int t = (((c & 0x0F) << 3) + BIAS) << ((c & 0x70) >> 4);
    return (c & 0x80) ? BIAS - t : t - BIAS;
}

unsigned char alaw2ulaw(unsigned char aval)
{
    /* The XOR strips sign and inversion, leaving an index of 0 to 127. */
    return (aval & 0x80) ? (unsigned char)(0xFF ^ _a2u[aval ^ 0xD5])
                         : (unsigned char)(0x7F ^ _a2u[aval ^ 0x55]);
}

unsigned char ulaw2alaw(unsigned char uval)
{
    /* The table holds code plus one, hence the subtraction. */
    return (uval & 0x80) ? (unsigned char)(0xD5 ^ (_u2a[0xFF ^ uval] - 1))
                         : (unsigned char)(0x55 ^ (_u2a[0x7F ^ uval] - 1));
}
