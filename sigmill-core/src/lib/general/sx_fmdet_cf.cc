/*
 * Estimates one frequency value per complex sample from a window of the current input and four
 * held samples. The constructor works out a constant bias from the band edges, which work()
 * subtracts from each raw estimate.
 */
#include "sx_fmdet_cf.h"

#include <sx_sptr_magic.h>

sx_fmdet_cf_sptr sx_make_fmdet_cf(float sample_rate, float low_edge, float high_edge, float scale)
{
    return std::dynamic_pointer_cast<sx_fmdet_cf>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_fmdet_cf(sample_rate, low_edge, high_edge, scale)));
}

sx_fmdet_cf::sx_fmdet_cf(float, float low_edge, float high_edge, float scale)
    : sx_sync_block("fmdet_cf", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      d_s1(0.1f, 0), d_s2(0.1f, 0), d_s3(0.1f, 0), d_s4(0.1f, 0), d_low(low_edge),
      d_high(high_edge), d_scale(scale)
{
    const float sum = high_edge + low_edge;
    const float diff = high_edge - low_edge;
    // With scale 1, low 1 and high 3 this is 0.5 * 4 / 2 = 1; the edges must differ, as their
    // difference is the divisor.
    d_bias = float(0.5 * double(scale) * double(sum) / double(diff));
}

int sx_fmdet_cf::work(int noutput_items, std::vector<const void*>& input_items,
                      std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    sx_complex s1 = d_s1, s2 = d_s2, s3 = d_s3, s4 = d_s4;
    const float scale = d_scale;
    for (int i = 0; i < noutput_items; i++) {
        const sx_complex x = in[i];
        // The window is centred on s2, so out[i] describes the sample two before in[i].
        const sx_complex d = scale * (s4 - 8.0f * s3 + 8.0f * s1 - x);
        const float f = (s2.real() * d.imag() - s2.imag() * d.real()) /
                        (s2.real() * s2.real() + s2.imag() * s2.imag());
        out[i] = f - d_bias;
        // Shifted oldest first; the reverse order would copy x into all four.
        s4 = s3;
        s3 = s2;
        s2 = s1;
        s1 = x;
    }
    d_s1 = s1;
    d_s2 = s2;
    d_s3 = s3;
    d_s4 = s4;
    return noutput_items;
}
