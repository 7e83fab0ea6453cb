/*
 * Runs a two-term recursion over the samples and turns its last two values into one complex bin,
 * clearing the state for the next block.
 */
#include <sx_sincos.h>
#include <sxi_goertzel.h>

sxi_goertzel::sxi_goertzel(int rate, int len, float freq)
{
    sxi_setparms(rate, len, freq);
}

void sxi_goertzel::sxi_setparms(int rate, int len, float freq)
{
    d_d1 = 0;
    d_d2 = 0;
    // Radians per sample: 1000 Hz at a rate of 8000 gives pi/4, so d_wr is about 1.414.
    float w = static_cast<float>(static_cast<double>(freq) * 6.283185307179586 / rate);
    float s, c;
    sx_sincosf(w, &s, &c);
    d_wr = 2.0f * c;
    d_wi = s;
    d_len = len;
    d_processed = 0;
}

void sxi_goertzel::input(const float& x)
{
    float y = x + d_wr * d_d1 - d_d2;
    d_d2 = d_d1;
    d_d1 = y;
    d_processed++;
}

sx_complex sxi_goertzel::output()
{
    // Half of d_wr is cos w.
    float re = static_cast<float>((0.5 * d_wr * d_d1 - d_d2) / d_len);
    float im = d_d1 * d_wi / static_cast<float>(d_len);
    d_d1 = 0;
    d_d2 = 0;
    d_processed = 0;
    return sx_complex(re, im);
}

sx_complex sxi_goertzel::batch(float* in)
{
    d_d1 = 0;
    d_d2 = 0;
    for (int i = 0; i < d_len; i++)
        input(in[i]);
    return output();
}
