/*
 * Computes dot products block by block, keeping separate lane sums that are joined after the loop.
 * For the float versions this grouping is part of the result, since adding in another order may
 * round differently.
 */
#include <dotprod_generic.h>

#include <cstdint>

float float_dotprod_generic(const float* input, const float* taps, unsigned n)
{
    float s[4] = {0, 0, 0, 0};
    for (unsigned b = 0; b < n; b++) {
        for (int j = 0; j < 4; j++)
            s[j] += input[j] * taps[j];
        input += 4;
        taps += 4;
    }
    return ((s[0] + s[1]) + s[2]) + s[3];
}

int short_dotprod_generic(const short* input, const short* taps, unsigned n)
{
    // Unsigned lanes give the wrap modulo 2^32 without signed overflow.
    uint32_t s[4] = {0, 0, 0, 0};
    for (unsigned b = 0; b < n; b++) {
        // A product fits in int32_t, the largest being -32768 * -32768 = 2^30; the lane sums may
        // not, so they are unsigned.
        for (int j = 0; j < 4; j++)
            s[j] += static_cast<uint32_t>(static_cast<int32_t>(input[j]) *
                                          static_cast<int32_t>(taps[j]));
        input += 4;
        taps += 4;
    }
    return static_cast<int>(s[0] + s[1] + s[2] + s[3]);
}

// The input is real and the taps are complex, so each sample scales both parts of its tap and no
// cross terms arise.
void complex_dotprod_generic(const short* input, const float* taps, unsigned n, float result[2])
{
    float re0 = 0, im0 = 0, re1 = 0, im1 = 0;
    for (unsigned b = 0; b < n; b++) {
        const float x0 = input[0];
        const float x1 = input[1];
        re0 += x0 * taps[0];
        im0 += x0 * taps[1];
        re1 += x1 * taps[2];
        im1 += x1 * taps[3];
        input += 4;
        taps += 8;
    }
    result[0] = re0 + re1;
    result[1] = im0 + im1;
}

void ccomplex_dotprod_generic(const float* input, const float* taps, unsigned n, float result[2])
{
    float re0 = 0, im0 = 0, re1 = 0, im1 = 0;
    for (unsigned b = 0; b < n; b++) {
        // Complex product without conjugation: (1, 2) times (3, 4) adds 3 - 8 = -5 to re0 and 4 +
        // 6 = 10 to im0.
        re0 += input[0] * taps[0] - input[1] * taps[1];
        im0 += input[0] * taps[1] + input[1] * taps[0];
        re1 += input[2] * taps[2] - input[3] * taps[3];
        im1 += input[2] * taps[3] + input[3] * taps[2];
        input += 8;
        taps += 8;
    }
    result[0] = re0 + re1;
    result[1] = im0 + im1;
}
