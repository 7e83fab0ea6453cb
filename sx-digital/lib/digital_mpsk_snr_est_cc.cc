/*
 * work copies the items through, then feeds them to the estimator in pieces that end at each tag
 * position, so a tag's value does not depend on how the stream is split into calls. d_count
 * carries the unfinished interval from one call to the next.
 */
#include "digital_mpsk_snr_est_cc.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace {
// An interval of 0 or less would keep the tagging loop in work from advancing.
int checked_nsample(int n)
{
    if (n <= 0)
        throw std::invalid_argument("digital_mpsk_snr_est_cc: tag_nsamples can't be <= 0\n");
    return n;
}
} // namespace

digital_mpsk_snr_est_cc_sptr digital_make_mpsk_snr_est_cc(snr_est_type_t type, int tag_nsample,
                                                          double alpha)
{
    return std::dynamic_pointer_cast<digital_mpsk_snr_est_cc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_mpsk_snr_est_cc(type, tag_nsample, alpha)));
}

digital_mpsk_snr_est_cc::digital_mpsk_snr_est_cc(snr_est_type_t type, int tag_nsample, double alpha)
    : sx_sync_block("mpsk_snr_est_cc", sx_make_io_signature(1, 1, sizeof(sx_complex)),
                    sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_slot("digital_mpsk_snr_est_cc"), d_tag_nsample(checked_nsample(tag_nsample)),
      d_nsample(tag_nsample), d_count(0)
{
    d_slot.set_alpha(alpha);
    d_slot.set_type(type);
    set_history(2);
    std::stringstream id;
    id << name() << unique_id();
    d_me = pmt::pmt_string_to_symbol(id.str());
    d_key = pmt::pmt_string_to_symbol("snr");
}

void digital_mpsk_snr_est_cc::set_tag_nsample(int n)
{
    d_tag_nsample.set(checked_nsample(n));
}

int digital_mpsk_snr_est_cc::work(int noutput_items, std::vector<const void*>& input_items,
                                  std::vector<void*>& output_items)
{
    const sx_complex* in = static_cast<const sx_complex*>(input_items[0]);
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    std::copy(in, in + noutput_items, out);

    // The old count may exceed a shorter new interval: 80 items counted against a new 50 would put
    // the next tag at -30.
    if (d_tag_nsample.take(d_nsample))
        d_count = 0;

    // Held until return, since est is used up to the last update and set_type may come from
    // another thread.
    std::unique_lock<std::mutex> guard = d_slot.lock();
    digital_impl_mpsk_snr_est* est = d_slot.estimator();
    if (!est)
        return noutput_items;

    const uint64_t written = nitems_written(0);
    int p = 0;
    // With an interval of 100, 30 items counted and 250 offered, tags fall at 70 and 170, and the
    // 80 items left over become the new count. p marks how many items of this call have been fed.
    int x = d_nsample - d_count; // position of the next tagged item in this call
    // Equality counts too: the tag then belongs to the first item of the next call, and the count
    // restarts at 0 so it is not added twice.
    while (x <= noutput_items) {
        est->update(x - p, &in[p]);
        sx_tag_t tag;
        tag.abs_offset = written + static_cast<uint64_t>(x);
        tag.key = d_key;
        tag.value = pmt::pmt_from_double(est->snr());
        tag.source = d_me;
        add_item_tag(0, tag);
        d_count = 0;
        p = x;
        x += d_nsample;
    }
    est->update(noutput_items - p, &in[p]);
    d_count += noutput_items - p;
    return noutput_items;
}
