#include "sx_frequency_modulator_fc.h"

#include <phase_fold.h>
#include <sx_fxpt.h>
#include <sx_sptr_magic.h>

namespace {
// sx_fxpt::to_fixed for a phase already folded into [-pi, pi): there the
// nearest whole number of turns is 0, so the fold inside to_fixed (a floor
// call) changes nothing and is skipped; the same bits. Any other value
// (pi itself, NaN) takes the full conversion.
inline int32_t to_fixed_folded(float phase)
{
    if (!(phase < sx_fxpt::PI && phase >= -sx_fxpt::PI))
        return sx_fxpt::to_fixed(phase);
    const float r = (phase - 0.0f) * sx_fxpt::TWO_TO_THE_31 / sx_fxpt::PI;
    return r >= sx_fxpt::TWO_TO_THE_31 ? INT32_MAX : int32_t(r);
}
} // namespace

sx_frequency_modulator_fc_sptr sx_make_frequency_modulator_fc(double sensitivity)
{
    return std::dynamic_pointer_cast<sx_frequency_modulator_fc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_frequency_modulator_fc(sensitivity)));
}

sx_frequency_modulator_fc::sx_frequency_modulator_fc(double sensitivity)
    : sx_sync_block("frequency_modulator_fc", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_sensitivity(float(sensitivity)), d_phase(0)
{
}

int sx_frequency_modulator_fc::work(int noutput_items, std::vector<const void*>& input_items,
                                    std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const float sensitivity = d_sensitivity;
    float phase = d_phase;
    for (int i = 0; i < noutput_items; i++) {
        phase = sigmill::detail::fold_pi_float(phase + sensitivity * in[i]);
        const int32_t u = to_fixed_folded(phase);
        out[i] = sx_complex(sx_fxpt::fixed_cos(u), sx_fxpt::fixed_sin(u));
    }
    d_phase = phase;
    return noutput_items;
}
