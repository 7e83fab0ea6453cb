/*
 * Runs one gain control loop over a stream, with the arithmetic supplied by the Core base class
 * and the buffers by the block base. The four factories differ only in Core and in their rate
 * arguments, and all build through make_agc. The gain persists between calls in the Core part of
 * the block.
 */
#include "sx_agc.h"

#include <sx_sptr_magic.h>

template <class Core>
int sx_agc_block<Core>::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>& output_items)
{
    const item_type* in = static_cast<const item_type*>(input_items[0]);
    item_type* out = static_cast<item_type*>(output_items[0]);
    // The gain lives in a local for the run, so stores to out cannot force it
    // back to memory on every item.
    Core core(*this);
    core.scaleN(out, in, unsigned(noutput_items));
    // Assigns only the Core base, so the adapted gain carries into the next call while the block's
    // own state is left alone.
    static_cast<Core&>(*this) = core;
    return noutput_items;
}

// The body of work is visible only in this source file, so each Core in use has to be instantiated
// here or its users fail to link.
template class sx_agc_block<sxi_agc_cc>;
template class sx_agc_block<sxi_agc_ff>;
template class sx_agc_block<sxi_agc2_cc>;
template class sx_agc_block<sxi_agc2_ff>;

namespace {
template <class Core, typename... Args>
std::shared_ptr<sx_agc_block<Core>> make_agc(const char* name, Args... args)
{
    return std::dynamic_pointer_cast<sx_agc_block<Core>>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_agc_block<Core>(name, args...)));
}
} // namespace

sx_agc_cc_sptr sx_make_agc_cc(float rate, float reference, float gain, float max_gain)
{
    return make_agc<sxi_agc_cc>("sx_agc_cc", rate, reference, gain, max_gain);
}

sx_agc_ff_sptr sx_make_agc_ff(float rate, float reference, float gain, float max_gain)
{
    return make_agc<sxi_agc_ff>("sx_agc_ff", rate, reference, gain, max_gain);
}

sx_agc2_cc_sptr sx_make_agc2_cc(float attack_rate, float decay_rate, float reference, float gain,
                                float max_gain)
{
    return make_agc<sxi_agc2_cc>("sx_agc2_cc", attack_rate, decay_rate, reference, gain, max_gain);
}

sx_agc2_ff_sptr sx_make_agc2_ff(float attack_rate, float decay_rate, float reference, float gain,
                                float max_gain)
{
    return make_agc<sxi_agc2_ff>("sx_agc2_ff", attack_rate, decay_rate, reference, gain, max_gain);
}
