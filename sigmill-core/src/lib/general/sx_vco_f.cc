/*
 * Drives a fixed-point oscillator from a float control stream. At sample rate 48000 and
 * sensitivity 6283.19, a constant input of 1 advances the phase by about 0.1309 radians per item,
 * or 48 items per cycle.
 */
#include "sx_vco_f.h"

#include <sx_sptr_magic.h>

sx_vco_f_sptr sx_make_vco_f(double sample_rate, double sensitivity, double amplitude)
{
    return std::dynamic_pointer_cast<sx_vco_f>(sigmill::detail::sptr_magic::fetch_initial_sptr(
        new sx_vco_f(sample_rate, sensitivity, amplitude)));
}

sx_vco_f::sx_vco_f(double sample_rate, double sensitivity, double amplitude)
    : sx_sync_block("vco_f", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      d_k(sensitivity / sample_rate), d_amplitude(amplitude)
{
}

int sx_vco_f::work(int noutput_items, std::vector<const void*>& input_items,
                   std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // The gain and amplitude are kept as doubles and narrowed to float here, on each call.
    if (noutput_items > 0)
        d_vco.modulate(out, in, noutput_items, float(d_k), float(d_amplitude));
    return noutput_items;
}
