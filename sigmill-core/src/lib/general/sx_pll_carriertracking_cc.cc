/*
 * Multiplies each input sample by the conjugate of the loop's phasor and can blank the result
 * while the lock signal is weak. The setters only post values, which work takes over when it
 * starts. work then runs on local copies of the loop state and lock signal, and stores both back
 * after the last item.
 */
#include "sx_pll_carriertracking_cc.h"

#include <sx_sincos.h>
#include <sx_sptr_magic.h>

#include <cmath>

sx_pll_carriertracking_cc_sptr sx_make_pll_carriertracking_cc(float loop_bw, float max_freq,
                                                              float min_freq)
{
    return std::dynamic_pointer_cast<sx_pll_carriertracking_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_pll_carriertracking_cc(loop_bw, max_freq, min_freq)));
}

sx_pll_carriertracking_cc::sx_pll_carriertracking_cc(float loop_bw, float max_freq, float min_freq)
    : sxi_pll_block("pll_carriertracking_cc", loop_bw, max_freq, min_freq), d_locksig(0),
      d_shown_locksig(0), d_lock_threshold(0), d_squelch_enable(false), d_threshold_update(0.0f),
      d_squelch_update(false)
{
}

bool sx_pll_carriertracking_cc::lock_detector()
{
    // Reads the published copy, since d_locksig itself belongs to work and may be changing in
    // another thread.
    return std::fabs(d_shown_locksig.load(std::memory_order_relaxed)) > d_threshold_update.get();
}

bool sx_pll_carriertracking_cc::squelch_enable(bool enable)
{
    d_squelch_update.set(enable);
    return enable;
}

float sx_pll_carriertracking_cc::set_lock_threshold(float threshold)
{
    d_threshold_update.set(threshold);
    return threshold;
}

int sx_pll_carriertracking_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                    std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    loop_scope scope(*this);
    // Taken once per call, so threshold and squelch switch stay fixed for all its items.
    d_threshold_update.take(d_lock_threshold);
    d_squelch_update.take(d_squelch_enable);

    state loop = loop_state();
    const float a = loop.alpha;
    const double one_minus_a = 1.0 - double(a);
    const float threshold = d_lock_threshold;
    const bool squelch = d_squelch_enable;
    float locksig = d_locksig;
    for (int i = 0; i < noutput_items; i++) {
        const sx_complex x = in[i];
        float s, c;
        sx_sincosf(loop.phase, &s, &c);
        sx_complex y = x * sx_complex(c, -s);
        loop.step(sigmill::detail::pll_phase_detector(x, loop.phase));
        // The real part of x * (c - js), with s and c from before the loop stepped, so it matches
        // y. For x = 2j at loop phase pi/2 it is 2.
        const float p = x.real() * c + x.imag() * s;
        locksig = float(double(a * p) + double(locksig) * one_minus_a);
        // The negated test also squelches when the lock signal equals the threshold or is NaN.
        if (squelch && !(std::fabs(locksig) > threshold))
            y = sx_complex(0, 0);
        out[i] = y;
    }
    store_loop_state(loop);
    d_locksig = locksig;
    d_shown_locksig.store(locksig, std::memory_order_relaxed);
    return noutput_items;
}
