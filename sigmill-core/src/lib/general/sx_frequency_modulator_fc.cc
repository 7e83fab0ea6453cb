#include "sx_frequency_modulator_fc.h"

#include <sx_fxpt.h>
#include <sx_sptr_magic.h>

#include <cmath>

namespace {
const double pi = 3.141592653589793;
const double two_pi = 6.283185307179586;

// The phase brought into [-pi, pi) by whole turns of two_pi, without
// rounding. One turn is taken off exactly when that lands in band (the
// operands are then within a factor of two), which covers every step below
// 2 pi; a larger step is reduced by remainder(), which is exact too. An
// infinity becomes NaN, and NaN stays NaN.
inline double fold(double phase)
{
    if (phase >= pi) {
        const double r = phase - two_pi;
        if (r < pi)
            return r;
    } else if (phase < -pi) {
        const double r = phase + two_pi;
        if (r >= -pi)
            return r;
    } else {
        return phase; // in band, or NaN
    }
    const double r = std::remainder(phase, two_pi);
    return r >= pi ? r - two_pi : r;
}

// A phase in [-pi, pi) as a fixed-point phase (2^31 for pi), truncated
// toward zero; NaN gives 0.
inline int32_t to_fixed(double phase)
{
    const double r = phase * (2147483648.0 / pi);
    if (r >= 2147483648.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return r == r ? int32_t(r) : 0;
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
      d_sensitivity(sensitivity), d_phase(0)
{
}

int sx_frequency_modulator_fc::work(int noutput_items, std::vector<const void*>& input_items,
                                    std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const double sensitivity = d_sensitivity;
    double phase = d_phase;
    for (int i = 0; i < noutput_items; i++) {
        phase = fold(phase + sensitivity * double(in[i]));
        const int32_t u = to_fixed(phase);
        out[i] = sx_complex(sx_fxpt::fixed_cos(u), sx_fxpt::fixed_sin(u));
    }
    d_phase = phase;
    return noutput_items;
}
