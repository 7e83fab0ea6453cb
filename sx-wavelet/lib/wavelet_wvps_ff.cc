/*
 * Turns vectors of wavelet coefficients into the power of each octave relative to the squared
 * first coefficient. The number of octaves follows from the vector length through nscales_of,
 * which sizes both the output signature and the loops in work. No state is carried from one vector
 * to the next.
 */
#include "wavelet_wvps_ff.h"

#include "wavelet_wvps_ff_impl.h"

#include <sx_sptr_magic.h>

#include <algorithm>

namespace {

// A block of no octaves still needs a non-empty item.
sx_io_signature_sptr vector_signature(int n)
{
    return sx_make_io_signature(1, 1, static_cast<int>(sizeof(float)) * std::max(n, 1));
}

} // namespace

wavelet_wvps_ff_sptr wavelet_make_wvps_ff(int ilen)
{
    return std::dynamic_pointer_cast<wavelet_wvps_ff>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new wavelet_wvps_ff_impl(ilen)));
}

// Counts the bits of ilen - 1: for 9 the loop sees 8, 4, 2 and 1 and gives 4, for 8 it sees 7, 3
// and 1 and gives 3. Lengths of 1 or less give 0.
int wavelet_wvps_ff::nscales_of(int ilen)
{
    int n = 0;
    for (int rest = ilen - 1; rest > 0; rest >>= 1)
        n++;
    return n;
}

wavelet_wvps_ff::wavelet_wvps_ff(int ilen)
    : sx_sync_block("wvps_ff", vector_signature(ilen), vector_signature(nscales_of(ilen)))
{
}

wavelet_wvps_ff::~wavelet_wvps_ff() {}

wavelet_wvps_ff_impl::wavelet_wvps_ff_impl(int ilen)
    : sx_sync_block("wvps_ff", vector_signature(ilen), vector_signature(nscales_of(ilen))),
      wavelet_wvps_ff(ilen), d_ilen(ilen), d_nscales(nscales_of(ilen))
{
}

wavelet_wvps_ff_impl::~wavelet_wvps_ff_impl() {}

int wavelet_wvps_ff_impl::work(int noutput_items, std::vector<const void*>& input_items,
                               std::vector<void*>& output_items)
{
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    // The strides must match the item sizes of vector_signature, which are at least one float.
    const int in_stride = std::max(d_ilen, 1);
    const int out_stride = std::max(d_nscales, 1);
    for (int v = 0; v < noutput_items; v++, in += in_stride, out += out_stride) {
        if (d_nscales == 0) {
            out[0] = 0.0f; // the placeholder item of a block without octaves
            continue;
        }
        // Without this test a zero first coefficient would make the scale infinite.
        if (in[0] == 0.0f) {
            std::fill(out, out + d_nscales, 0.0f);
            continue;
        }
        const float scale = 1.0f / (in[0] * in[0]);
        for (int j = 0; j < d_nscales; j++) {
            // The last octave of a length that is not a power of two stops
            // at the vector's end.
            int end = std::min(2 << j, d_ilen);
            float sum = 0.0f;
            // With d_ilen 12, octave 3 covers k = 8 to 11 instead of 8 to 15.
            for (int k = 1 << j; k < end; k++)
                sum += in[k] * in[k];
            out[j] = scale * sum;
        }
    }
    return noutput_items;
}
