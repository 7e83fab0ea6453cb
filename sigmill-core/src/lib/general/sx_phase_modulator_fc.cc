/*
 * Turns each float sample into a complex number of magnitude one, whose angle is the sample times
 * a sensitivity fixed at construction.
 */
#include "sx_phase_modulator_fc.h"

#include <sx_sincos.h>
#include <sx_sptr_magic.h>

sx_phase_modulator_fc_sptr sx_make_phase_modulator_fc(double sensitivity)
{
    return std::dynamic_pointer_cast<sx_phase_modulator_fc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_phase_modulator_fc(sensitivity)));
}

sx_phase_modulator_fc::sx_phase_modulator_fc(double sensitivity)
    : sx_sync_block("phase_modulator_fc", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_sensitivity(sensitivity)
{
}

int sx_phase_modulator_fc::work(int noutput_items, std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        float s, c;
        // The product is formed in double and rounded to float once. With sensitivity 0.5, an
        // input of 2 gives an angle of 1 radian, so the output is about 0.54 + 0.84j.
        sx_sincosf(float(double(in[i]) * d_sensitivity), &s, &c);
        out[i] = sx_complex(c, s);
    }
    return noutput_items;
}
