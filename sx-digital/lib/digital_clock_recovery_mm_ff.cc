/*
 * Recovers symbol timing from a real sample stream, giving one interpolated output per symbol. For
 * each symbol, general_work interpolates at index ii plus the fraction mu, forms an error from
 * that sample and the previous one, lets d_loop adapt and moves ii on by the whole samples the
 * loop yields. d_loop, d_last_sample and d_skip carry the state between calls.
 */
#include "digital_clock_recovery_mm_ff.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <cmath>

namespace {
inline float slice(float v)
{
    return v < 0 ? -1.0f : 1.0f;
}
} // namespace

digital_clock_recovery_mm_ff_sptr digital_make_clock_recovery_mm_ff(float omega, float gain_omega,
                                                                    float mu, float gain_mu,
                                                                    float omega_rel)
{
    return std::dynamic_pointer_cast<digital_clock_recovery_mm_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_clock_recovery_mm_ff(omega, gain_omega, mu, gain_mu, omega_rel)));
}

digital_clock_recovery_mm_ff::digital_clock_recovery_mm_ff(float omega, float gain_omega, float mu,
                                                           float gain_mu, float omega_rel)
    : sx_block("clock_recovery_mm_ff", sx_make_io_signature(1, 1, sizeof(float)),
               sx_make_io_signature(1, 1, sizeof(float))),
      d_loop("digital_clock_recovery_mm_ff", omega, gain_omega, mu, gain_mu, omega_rel),
      d_seen(d_loop), d_last_sample(0), d_interp(new sxi_mmse_fir_interpolator()), d_skip(0)
{
    set_relative_rate(1.0 / omega);
}

digital_clock_recovery_mm_ff::~digital_clock_recovery_mm_ff()
{
    delete d_interp;
}

void digital_clock_recovery_mm_ff::forecast(int noutput_items,
                                            std::vector<int>& ninput_items_required)
{
    const unsigned ntaps = d_interp->ntaps();
    // d_skip is added because those items are passed over before the first symbol: 10 outputs at
    // omega 4 with 8 taps need 48 items plus d_skip.
    const int n = static_cast<int>(std::ceil(noutput_items * d_loop.omega + float(ntaps))) + d_skip;
    for (int& r : ninput_items_required)
        r = n;
}

int digital_clock_recovery_mm_ff::general_work(int noutput_items, std::vector<int>& ninput_items,
                                               std::vector<const void*>& input_items,
                                               std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);

    // Stopping at ni keeps ntaps items available from in[ii] onward.
    const int ni = ninput_items[0] - static_cast<int>(d_interp->ntaps());
    int ii = d_skip;
    int oo = 0;
    while (ii < ni && oo < noutput_items) {
        const float s = d_interp->interpolate(&in[ii], d_loop.mu);
        out[oo++] = s;
        // With a last sample of 0.5 and s = -1 this gives 1 * -1 - (-1 * 0.5) = -0.5.
        const float e = slice(d_last_sample) * s - slice(s) * d_last_sample;
        d_last_sample = s;
        d_loop.adapt(e);
        ii += d_loop.take_whole_samples();
        if (ii < 0)
            ii = 0;
    }

    d_skip = 0;
    // Only offered items may be consumed: with 100 offered and ii at 103, 100 are consumed and 3
    // skipped next time.
    if (ii > ninput_items[0]) {
        d_skip = ii - ninput_items[0];
        ii = ninput_items[0];
    }
    d_seen.store(d_loop);
    consume_each(ii);
    return oo;
}
