/*
 * Multiplies each sample by the conjugate of the one before, so the output's angle is the phase
 * step between them and its magnitude the product of theirs.
 */
#include "sx_diff_phasor_cc.h"

#include <sx_sptr_magic.h>

sx_diff_phasor_cc_sptr sx_make_diff_phasor_cc()
{
    return std::dynamic_pointer_cast<sx_diff_phasor_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_diff_phasor_cc()));
}

sx_diff_phasor_cc::sx_diff_phasor_cc()
    : sx_sync_block("diff_phasor_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex)))
{
    // Makes in[0] the sample before the first new one, so work can read in[i + 1] for each output.
    set_history(2);
}

int sx_diff_phasor_cc::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++)
        out[i] = in[i + 1] * std::conj(in[i]);
    return noutput_items;
}
