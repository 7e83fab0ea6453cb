/*
 * Maps a float stream to levels by comparison with two thresholds. The current level lives in
 * d_last_state across calls, so how the scheduler cuts the stream into calls does not change the
 * output.
 */
#include "sx_threshold_ff.h"

#include <sx_sptr_magic.h>

sx_threshold_ff_sptr sx_make_threshold_ff(float lo, float hi, float initial_state)
{
    return std::dynamic_pointer_cast<sx_threshold_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_threshold_ff(lo, hi, initial_state)));
}

sx_threshold_ff::sx_threshold_ff(float lo, float hi, float initial_state)
    : sx_sync_block("threshold_ff", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      d_lo(lo), d_hi(hi), d_last_state(initial_state)
{
}

int sx_threshold_ff::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // With lo 0.2, hi 0.8 and state 0, the inputs 0.5, 0.9, 0.5, 0.1 give 0, 1, 1, 0. The high
        // test wins for an input that passes both, possible only when lo is above hi.
        if (in[i] > d_hi)
            d_last_state = 1.0f;
        else if (in[i] < d_lo)
            d_last_state = 0.0f;
        out[i] = d_last_state;
    }
    return noutput_items;
}
