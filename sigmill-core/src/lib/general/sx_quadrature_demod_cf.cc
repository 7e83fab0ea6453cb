/*
 * Turns each pair of neighbouring complex samples into a scaled phase step, carrying the previous
 * sample in the block's history instead of a field.
 */
#include "sx_quadrature_demod_cf.h"

#include <sx_fast_atan2f.h>
#include <sx_sptr_magic.h>

sx_quadrature_demod_cf_sptr sx_make_quadrature_demod_cf(float gain)
{
    return std::dynamic_pointer_cast<sx_quadrature_demod_cf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_quadrature_demod_cf(gain)));
}

sx_quadrature_demod_cf::sx_quadrature_demod_cf(float gain)
    : sx_sync_block("quadrature_demod_cf", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      d_gain(gain)
{
    // Makes in[0] the sample before the first new one, so in[i + 1] is current.
    set_history(2);
}

int sx_quadrature_demod_cf::work(int noutput_items, std::vector<const void*>& input_items,
                                 std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // Angles of 90 and then 120 degrees leave 30, put out as gain times pi/6.
        const sx_complex p = in[i + 1] * std::conj(in[i]);
        out[i] = d_gain * sx_fast_atan2f(p.imag(), p.real());
    }
    return noutput_items;
}
