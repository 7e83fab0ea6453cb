/*
 * Correlates blocks of complex input with a locally generated +-1 chip sequence and writes one
 * average per block. The constructor steps the generator through a full period, and work relies on
 * the chip left in d_pn as the first chip of its next block.
 */
#include "sx_pn_correlator_cc.h"

#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {
// The period of a degree; the degree is checked before any base is made.
unsigned checked_length(int degree, int mask)
{
    if (mask == 0)
        sxi_glfsr::glfsr_mask(degree); // its own error outside 1 to 32
    if (degree < 1 || degree > 31)
        throw std::runtime_error("sx_pn_correlator_cc: degree must be between 1 and 31 inclusive");
    // Degree 3 gives 7. Degree 31 gives 2^31 - 1, the largest value the int d_len can hold.
    return (1u << degree) - 1;
}
} // namespace

sx_pn_correlator_cc_sptr sx_make_pn_correlator_cc(int degree, int mask, int seed)
{
    return std::dynamic_pointer_cast<sx_pn_correlator_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_pn_correlator_cc(degree, mask, seed)));
}

sx_pn_correlator_cc::sx_pn_correlator_cc(int degree, int mask, int seed)
    : sx_sync_decimator("pn_correlator_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        sx_make_io_signature(1, 1, sizeof(sx_complex)),
                        checked_length(degree, mask)),
      d_len(int((1u << degree) - 1)), d_pn(0), d_reference(nullptr)
{
    if (mask == 0)
        mask = sxi_glfsr::glfsr_mask(degree);
    d_reference = new sxi_glfsr(mask, seed);
    // One period, so that the reference chip is the period's last chip.
    for (int i = 0; i < d_len; i++)
        d_pn = float(2.0 * d_reference->step() - 1.0);
}

sx_pn_correlator_cc::~sx_pn_correlator_cc()
{
    delete d_reference;
}

int sx_pn_correlator_cc::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    const sx_complex k(float(1.0 / d_len), 0);
    for (int i = 0; i < noutput_items; i++) {
        // Only d_len - 1 steps are taken per window, because the first chip is carried over. With
        // a 7-chip period the first window uses chips 7, 1, 2, 3, 4, 5, 6 and the second 6, 7, 1,
        // 2, 3, 4, 5.
        sx_complex sum = d_pn * in[0];
        for (int j = 1; j < d_len; j++) {
            d_pn = float(2.0 * d_reference->step() - 1.0);
            sum += d_pn * in[j];
        }
        out[i] = sum * k;
        in += d_len;
    }
    return noutput_items;
}
