/*
 * Equalises a complex stream blindly, using only the power of its own output as the reference. The
 * base class does the filtering; error and update_tap supply the adaptation rule, and work first
 * takes over the values left by the setters.
 */
#include "digital_cma_equalizer_cc.h"

#include <sx_sptr_magic.h>

#include <cmath>
#include <stdexcept>

namespace {
// Each check is written so that NaN fails it.
void check_modulus(float modulus)
{
    if (!(modulus >= 0.0f && std::isfinite(modulus)))
        throw std::out_of_range("digital_cma_equalizer::set_modulus: Modulus value must be >= 0");
}
void check_gain(float mu)
{
    if (!(mu >= 0.0f && mu <= 1.0f))
        throw std::out_of_range("digital_cma_equalizer::set_gain: Gain value must be in [0,1]");
}
} // namespace

digital_cma_equalizer_cc_sptr digital_make_cma_equalizer_cc(int num_taps, float modulus, float mu,
                                                            int sps)
{
    return std::dynamic_pointer_cast<digital_cma_equalizer_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_cma_equalizer_cc(num_taps, modulus, mu, sps)));
}

digital_cma_equalizer_cc::digital_cma_equalizer_cc(int num_taps, float modulus, float mu, int sps)
    : sx_adaptive_fir_ccc("cma_equalizer_cc", sps,
                          std::vector<sx_complex>(num_taps > 0 ? size_t(num_taps) : 0)),
      d_modulus(modulus), d_mu(mu)
{
    check_modulus(modulus);
    check_gain(mu);
    // A single unit tap passes the signal through; all-zero taps would give zero output and zero
    // error, so they would never adapt. Without taps there is no element 0 to set.
    if (num_taps > 0)
        cur_taps[0] = 1.0f;
}

void digital_cma_equalizer_cc::set_gain(float mu)
{
    check_gain(mu);
    d_mu.set(mu);
}

void digital_cma_equalizer_cc::set_modulus(float modulus)
{
    check_modulus(modulus);
    d_modulus.set(modulus);
}

int digital_cma_equalizer_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                   std::vector<void*>& output_items)
{
    d_mu.take();
    d_modulus.take();
    return sx_adaptive_fir_ccc::work(noutput_items, input_items, output_items);
}

sx_complex digital_cma_equalizer_cc::error(const sx_complex& out)
{
    // The factor is negative for too weak an output: with modulus 1, out = 0.5 gives 0.5 * (0.25 -
    // 1) = -0.375, while out = 2 gives 6, which is limited to 1.
    const sx_complex e = out * (std::norm(out) - d_modulus.value());
    return sx_complex(sigmill::detail::clip1(e.real()), sigmill::detail::clip1(e.imag()));
}

void digital_cma_equalizer_cc::update_tap(sx_complex& tap, const sx_complex& in)
{
    // Steps against the error: in = 1, gain 0.1 and error -0.375 raise the tap by 0.0375,
    // strengthening a weak output.
    tap -= d_mu.value() * std::conj(in) * last_error;
}
