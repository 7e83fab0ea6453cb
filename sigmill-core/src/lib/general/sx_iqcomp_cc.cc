/*
 * Runs one cross-coupled adaptive step per sample: both outputs use the weights left by the sample
 * before, and only then do the weights move. Results therefore depend on sample order, and the
 * loop cannot be split or reordered.
 */
#include "sx_iqcomp_cc.h"

#include <sx_sptr_magic.h>

sx_iqcomp_cc_sptr sx_make_iqcomp_cc(float mu)
{
    return std::dynamic_pointer_cast<sx_iqcomp_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_iqcomp_cc(mu)));
}

sx_iqcomp_cc::sx_iqcomp_cc(float mu)
    : sx_sync_block("iqcomp_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_mu(mu), d_wi(0), d_wq(0)
{
}

int sx_iqcomp_cc::work(int noutput_items, std::vector<const void*>& input_items,
                       std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        const float re = in[i].real(), im = in[i].imag();
        const float i_out = re - im * d_wq;
        const float q_out = im - re * d_wi;
        out[i] = sx_complex(i_out, q_out);
        // With mu 0.1 and both weights 0, input (1, 0.5) passes unchanged and sets both weights to
        // 0.05; the same input again gives (0.975, 0.45).
        d_wi = d_wi + re * (q_out * d_mu);
        d_wq = d_wq + (i_out * d_mu) * im;
    }
    return noutput_items;
}
