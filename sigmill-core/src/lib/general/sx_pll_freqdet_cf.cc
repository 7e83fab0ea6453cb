/*
 * Runs a phase-locked loop over complex samples and writes its frequency as the output. Each call
 * copies the loop state, steps it once per sample and stores it back.
 */
#include "sx_pll_freqdet_cf.h"

#include <sx_sptr_magic.h>

sx_pll_freqdet_cf_sptr sx_make_pll_freqdet_cf(float loop_bw, float max_freq, float min_freq)
{
    return std::dynamic_pointer_cast<sx_pll_freqdet_cf>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_pll_freqdet_cf(loop_bw, max_freq, min_freq)));
}

sx_pll_freqdet_cf::sx_pll_freqdet_cf(float loop_bw, float max_freq, float min_freq)
    : sxi_pll_block("pll_freqdet_cf", loop_bw, max_freq, min_freq)
{
}

int sx_pll_freqdet_cf::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    loop_scope scope(*this);
    state loop = loop_state();
    for (int i = 0; i < noutput_items; i++) {
        // Written before the step, so a sample's phase error first shows in the next sample's
        // output.
        out[i] = loop.freq;
        loop.step(sigmill::detail::pll_phase_detector(in[i], loop.phase));
    }
    store_loop_state(loop);
    return noutput_items;
}
