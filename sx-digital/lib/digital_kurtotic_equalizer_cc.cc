/*
 * Adapts FIR taps without a reference signal, using running moments of the filter's own output.
 * work takes up a pending gain and leaves the filtering to the base class; error updates the
 * moments and derives the correction, which update_tap applies to a tap through last_error.
 */
#include "digital_kurtotic_equalizer_cc.h"

#include <sx_sptr_magic.h>

#include <cmath>
#include <stdexcept>

namespace {
void check_gain(float mu)
{
    if (!(mu >= 0.0f && std::isfinite(mu))) // NaN fails too
        throw std::out_of_range("digital_kurtotic_equalizer::set_gain: Gain value must be >= 0");
}
} // namespace

digital_kurtotic_equalizer_cc_sptr digital_make_kurtotic_equalizer_cc(int num_taps, float mu)
{
    return std::dynamic_pointer_cast<digital_kurtotic_equalizer_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_kurtotic_equalizer_cc(num_taps, mu)));
}

digital_kurtotic_equalizer_cc::digital_kurtotic_equalizer_cc(int num_taps, float mu)
    : sx_adaptive_fir_ccc("kurtotic_equalizer_cc", 1,
                          std::vector<sx_complex>(num_taps > 0 ? size_t(num_taps) : 0)),
      d_mu(mu), d_p(0), d_m(0), d_q(0), d_u(0), d_alpha_p(0.01f), d_alpha_q(0.01f), d_alpha_m(0.01f)
{
    check_gain(mu);
    // A count of zero or less gives an empty tap vector, which has no first element to set.
    if (num_taps > 0)
        cur_taps[0] = 1.0f;
}

void digital_kurtotic_equalizer_cc::set_gain(float mu)
{
    check_gain(mu);
    d_mu.set(mu);
}

int digital_kurtotic_equalizer_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                        std::vector<void*>& output_items)
{
    // Taken once per call, so a gain set while samples are being processed waits for the next
    // call.
    d_mu.take();
    return sx_adaptive_fir_ccc::work(noutput_items, input_items, output_items);
}

sx_complex digital_kurtotic_equalizer_cc::error(const sx_complex& out)
{
    const float eps = 1e-12f;
    const float mag = std::abs(out);
    const float n = mag * mag;
    // The added eps keeps d_p above zero for the division by its cube below. If the first output
    // is 0, d_p is 1e-12 and its cube, 1e-36, still fits a float.
    d_p = d_alpha_p * n + (1.0f - d_alpha_p) * d_p + eps;
    d_q = (1.0f - d_alpha_q) * d_q + (d_alpha_q * out) * out + sx_complex(eps, eps);
    d_m = d_alpha_m * n * n + (1.0f - d_alpha_m) * d_m + eps;
    d_u = (d_m - 2.0f * (d_p * d_p)) - d_q * d_q;

    const sx_complex s(d_u.real() >= 0 ? 1.0f : 0.0f, d_u.imag() >= 0 ? 1.0f : 0.0f);
    const sx_complex y = std::conj(out);
    const sx_complex f =
        (1.0f / (d_p * d_p * d_p)) *
        (s * (n * y - (2.0f * d_p) * y - std::conj(d_q) * out) - std::abs(d_u) * y);
    return sx_complex(sigmill::detail::clip1(f.real()), sigmill::detail::clip1(f.imag()));
}

void digital_kurtotic_equalizer_cc::update_tap(sx_complex& tap, const sx_complex& in)
{
    // A gain of 0 leaves the taps unchanged.
    tap += (d_mu.value() * in) * last_error;
}
