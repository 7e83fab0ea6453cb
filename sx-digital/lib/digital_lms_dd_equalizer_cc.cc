/*
 * Adapts FIR taps by least mean squares, taking the constellation point decided for each output as
 * the wanted value. work takes up a pending gain and runs the base filter; error measures the
 * distance to the decided point, and update_tap moves a tap by the resulting last_error.
 */
#include "digital_lms_dd_equalizer_cc.h"

#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {
void check_mu(float mu)
{
    if (!(mu >= 0.0f && mu <= 1.0f)) // NaN fails too
        throw std::out_of_range("digital_lms_dd_equalizer::set_mu: Gain value must in [0, 1]");
}
} // namespace

digital_lms_dd_equalizer_cc_sptr
digital_make_lms_dd_equalizer_cc(int num_taps, float mu, int sps,
                                 digital_constellation_sptr constellation)
{
    return std::dynamic_pointer_cast<digital_lms_dd_equalizer_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_lms_dd_equalizer_cc(num_taps, mu, sps, constellation)));
}

digital_lms_dd_equalizer_cc::digital_lms_dd_equalizer_cc(int num_taps, float mu, int sps,
                                                         digital_constellation_sptr constellation)
    : sx_adaptive_fir_ccc("lms_dd_equalizer_cc", sps,
                          std::vector<sx_complex>(num_taps > 0 ? size_t(num_taps) : 0)),
      d_mu(mu), d_constellation(constellation)
{
    check_mu(mu);
    // The error uses component 0 of the decided point: only points of one
    // component are meaningful.
    if (!d_constellation)
        throw std::invalid_argument("digital_lms_dd_equalizer_cc: no constellation given");
    if (d_constellation->dimensionality() != 1)
        throw std::invalid_argument(
            "digital_lms_dd_equalizer_cc: the constellation must have dimensionality 1");
    // The unit tap starts in the middle, leaving room to adapt on both sides: index 2 for 5 taps,
    // and also 2 for 4.
    if (num_taps > 0)
        cur_taps[size_t(num_taps / 2)] = 1.0f;
}

void digital_lms_dd_equalizer_cc::set_mu(float mu)
{
    check_mu(mu);
    d_mu.set(mu);
}

int digital_lms_dd_equalizer_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                      std::vector<void*>& output_items)
{
    d_mu.take();
    return sx_adaptive_fir_ccc::work(noutput_items, input_items, output_items);
}

sx_complex digital_lms_dd_equalizer_cc::error(const sx_complex& out)
{
    sx_complex decision;
    // The decision index is mapped back to its point. A single complex value is enough room
    // because the constructor insists on dimensionality 1.
    d_constellation->map_to_points(d_constellation->decision_maker(&out), &decision);
    // An output of 0.8 + 0.1i decided as 1 gives 0.2 - 0.1i.
    return decision - out;
}

void digital_lms_dd_equalizer_cc::update_tap(sx_complex& tap, const sx_complex& in)
{
    // The error points from the output to the decision, so the step is added. With gain 0.1, input
    // 1 and that error, the tap moves by 0.02 - 0.01i.
    tap += d_mu.value() * std::conj(in) * last_error;
}
