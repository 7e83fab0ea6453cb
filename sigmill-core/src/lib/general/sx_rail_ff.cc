/*
 * Limits a float stream item by item to the range between two fixed rails, keeping no state
 * between calls.
 */
#include "sx_rail_ff.h"

#include <sx_sptr_magic.h>

sx_rail_ff_sptr sx_make_rail_ff(float lo, float hi)
{
    return std::dynamic_pointer_cast<sx_rail_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_rail_ff(lo, hi)));
}

sx_rail_ff::sx_rail_ff(float lo, float hi)
    : sx_sync_block("rail_ff", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(float))),
      d_lo(lo), d_hi(hi)
{
}

int sx_rail_ff::work(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        // NaN fails both comparisons and so reaches the last branch. With rails -1 and 1, 2.5
        // becomes 1 and 0.3 stays.
        const float x = in[i];
        if (x < d_lo)
            out[i] = d_lo;
        else if (x > d_hi)
            out[i] = d_hi;
        else
            out[i] = x;
    }
    return noutput_items;
}
