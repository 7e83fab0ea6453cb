#pragma once
// Passes complex samples through and tags them with running SNR estimates.

#include <digital_impl_mpsk_snr_est.h>
#include <pending_update.h>
#include <snr_estimator_slot.h>
#include <sx_sync_block.h>

class digital_mpsk_snr_est_cc;
typedef std::shared_ptr<digital_mpsk_snr_est_cc> digital_mpsk_snr_est_cc_sptr;

digital_mpsk_snr_est_cc_sptr digital_make_mpsk_snr_est_cc(snr_est_type_t type, int tag_nsample,
                                                          double alpha);

// Copies its input to its output one item late (history 2: the first item
// out is the one ahead of the stream in the buffer) and feeds the same items
// to an estimator of the given kind; every tag_nsample items it adds a tag
// "snr" whose value is the estimate over all items before it, so that with
// an unchanged interval the tags sit on the absolute items N, 2N, ... The
// tag's source is the block's name followed by its unique id.
//
// The setters, getters and snr() may be called from any thread while the
// graph runs. A new interval applies from the next work call, the next tag
// following that many items after the call's first; a new kind starts a
// fresh estimator. While a failed set_type leaves the block without an
// estimator, items pass through untagged and snr() raises std::runtime_error.
class digital_mpsk_snr_est_cc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    double snr() const { return d_slot.snr(); }
    snr_est_type_t type() const { return d_slot.type(); }
    int tag_nsample() const { return d_tag_nsample.get(); }
    double alpha() const { return d_slot.alpha(); }
    // An unknown kind: std::invalid_argument "digital_mpsk_snr_est_cc: unknown
    // type specified.\n".
    void set_type(snr_est_type_t t) { d_slot.set_type(t); }
    // n <= 0: std::invalid_argument "digital_mpsk_snr_est_cc: tag_nsamples
    // can't be <= 0\n".
    void set_tag_nsample(int n);
    // Outside [0, 1]: std::invalid_argument "digital_mpsk_snr_est_cc: alpha
    // must be in [0,1]\n".
    void set_alpha(double alpha) { d_slot.set_alpha(alpha); }

  private:
    friend digital_mpsk_snr_est_cc_sptr digital_make_mpsk_snr_est_cc(snr_est_type_t type,
                                                                     int tag_nsample, double alpha);
    digital_mpsk_snr_est_cc(snr_est_type_t type, int tag_nsample, double alpha);

    sigmill::detail::snr_estimator_slot d_slot;
    pending_update<int> d_tag_nsample;
    int d_nsample; // interval in force; work only
    int d_count;   // items fed since the last tag, below d_nsample; work only
    pmt::pmt_handle d_key;
    pmt::pmt_handle d_me;
};
