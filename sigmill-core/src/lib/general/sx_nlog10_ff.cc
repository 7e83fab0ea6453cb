/*
 * Applies a scaled and offset base-10 logarithm to each float of a vector stream. work treats its
 * items as one flat run of floats, keeps no state between calls, and rounds to float only after
 * the sum.
 */
#include "sx_nlog10_ff.h"

#include <sx_sptr_magic.h>

#include <cmath>

sx_nlog10_ff_sptr sx_make_nlog10_ff(float n, unsigned vlen, float k)
{
    return std::dynamic_pointer_cast<sx_nlog10_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_nlog10_ff(n, vlen, k)));
}

sx_nlog10_ff::sx_nlog10_ff(float n, unsigned vlen, float k)
    : sx_sync_block("nlog10_ff", sx_make_io_signature(1, 1, static_cast<int>(sizeof(float) * vlen)),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(float) * vlen))),
      d_vlen(vlen), d_n(n), d_k(k)
{
}

int sx_nlog10_ff::work(int noutput_items, std::vector<const void*>& input_items,
                       std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    const size_t total = size_t(noutput_items) * d_vlen;
    const float floor_value = static_cast<float>(1e-18);
    const double n = d_n;
    const double k = d_k;
    for (size_t i = 0; i < total; i++) {
        float x = in[i];
        // With n 10 and k 0 the clamped floor comes out as about -180. NaN fails this comparison,
        // so it stays NaN in the output.
        if (x < floor_value)
            x = floor_value;
        out[i] = static_cast<float>(k + std::log10(static_cast<double>(x)) * n);
    }
    return noutput_items;
}
