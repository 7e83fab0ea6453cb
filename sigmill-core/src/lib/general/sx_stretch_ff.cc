/*
 * Rescales each vector on its own in two passes: the first finds the largest offset from d_lo, the
 * second divides every element's offset by it and maps the quotient onto the output. Nothing
 * carries over between vectors.
 */
#include "sx_stretch_ff.h"

#include <sx_sptr_magic.h>

#include <cstring>

sx_stretch_ff_sptr sx_make_stretch_ff(float lo, unsigned vlen)
{
    return std::dynamic_pointer_cast<sx_stretch_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_stretch_ff(lo, vlen)));
}

sx_stretch_ff::sx_stretch_ff(float lo, unsigned vlen)
    : sx_sync_block("stretch_ff",
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(float) * vlen)),
                    sx_make_io_signature(1, 1, static_cast<int>(sizeof(float) * vlen))),
      d_lo(lo), d_vlen(vlen)
{
}

int sx_stretch_ff::work(int noutput_items, std::vector<const void*>& input_items,
                        std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    const double lo = d_lo;
    for (int count = 0; count < noutput_items; count++) {
        const float* v = in + size_t(count) * d_vlen;
        float* o = out + size_t(count) * d_vlen;
        // Seeded from the first element rather than 0, so a vector wholly below d_lo gets a
        // negative m.
        float m = v[0] - d_lo;
        for (size_t j = 1; j < d_vlen; j++)
            if (v[j] - d_lo > m)
                m = v[j] - d_lo;
        // Keeps the division below from dividing by zero.
        if (m == 0.0f) {
            std::memcpy(o, v, d_vlen * sizeof(float));
            continue;
        }
        for (size_t j = 0; j < d_vlen; j++) {
            const float q = (v[j] - d_lo) / m;
            // With d_lo -10 and v {-10, -8, -6}, m is 4, q is 0, 0.5, 1 and the output is -10, -5,
            // 0.
            o[j] = static_cast<float>(lo * (1.0 - static_cast<double>(q)));
        }
    }
    return noutput_items;
}
