/*
 * Wraps a recursive filter as a stream block. set_taps validates a pair of tap vectors and leaves
 * it pending; work installs the latest pair, if there is one, and then filters, with the
 * recursion's past held in d_iir between calls.
 */
#include <sx_iir_filter_ffd.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

void require_feedback(const std::vector<double>& fbtaps)
{
    if (fbtaps.empty())
        throw std::invalid_argument("iir_filter_ffd: feedback taps must not be empty");
}

} // namespace

sx_iir_filter_ffd_sptr sx_make_iir_filter_ffd(const std::vector<double>& fftaps,
                                              const std::vector<double>& fbtaps)
{
    return std::dynamic_pointer_cast<sx_iir_filter_ffd>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_iir_filter_ffd(fftaps, fbtaps)));
}

sx_iir_filter_ffd::sx_iir_filter_ffd(const std::vector<double>& fftaps,
                                     const std::vector<double>& fbtaps)
    : sx_sync_block("iir_filter_ffd", sx_make_io_signature(1, 1, sizeof(float)),
                    sx_make_io_signature(1, 1, sizeof(float)))
{
    require_feedback(fbtaps);
    d_iir.set_taps(fftaps, fbtaps);
}

sx_iir_filter_ffd::~sx_iir_filter_ffd() = default;

void sx_iir_filter_ffd::set_taps(const std::vector<double>& fftaps,
                                 const std::vector<double>& fbtaps)
{
    // Checked before the hand-over, so a rejected pair never replaces one that is already waiting.
    require_feedback(fbtaps);
    d_pending.set(taps_t(fftaps, fbtaps));
}

int sx_iir_filter_ffd::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>& output_items)
{
    // Both vectors travel as one pair, so feedforward taps are never combined with feedback taps
    // from another update. The block sets no history from the tap count, so filtering can go on in
    // this same call.
    if (d_pending.take(d_install))
        d_iir.set_taps(d_install.first, d_install.second);
    const float* in = static_cast<const float*>(input_items[0]);
    float* out = static_cast<float*>(output_items[0]);
    d_iir.filter_n(out, in, noutput_items);
    return noutput_items;
}
