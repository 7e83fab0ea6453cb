#pragma once
// Sink that keeps a running SNR estimate of its input for the application.

#include <digital_impl_mpsk_snr_est.h>
#include <snr_estimator_slot.h>
#include <sx_sync_block.h>

#include <atomic>

class digital_probe_mpsk_snr_est_c;
typedef std::shared_ptr<digital_probe_mpsk_snr_est_c> digital_probe_mpsk_snr_est_c_sptr;

digital_probe_mpsk_snr_est_c_sptr digital_make_probe_mpsk_snr_est_c(snr_est_type_t type,
                                                                    int msg_nsample, double alpha);

// Feeds its input (from the item ahead of the stream on, as the tagging
// block does) to an estimator of the given kind; snr() reads the estimate.
// msg_nsample is kept and reported only. The setters, getters and snr() may
// be called from any thread while the graph runs; while a failed set_type
// leaves no estimator, the input is consumed unread.
class digital_probe_mpsk_snr_est_c : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    double snr() const { return d_slot.snr(); }
    snr_est_type_t type() const { return d_slot.type(); }
    int msg_nsample() const { return d_msg_nsample.load(std::memory_order_relaxed); }
    double alpha() const { return d_slot.alpha(); }
    void set_type(snr_est_type_t t) { d_slot.set_type(t); }
    // n <= 0: std::invalid_argument "digital_probe_mpsk_snr_est_c:
    // msg_nsamples can't be <= 0\n".
    void set_msg_nsample(int n);
    void set_alpha(double alpha) { d_slot.set_alpha(alpha); }

  private:
    friend digital_probe_mpsk_snr_est_c_sptr
    digital_make_probe_mpsk_snr_est_c(snr_est_type_t type, int msg_nsample, double alpha);
    digital_probe_mpsk_snr_est_c(snr_est_type_t type, int msg_nsample, double alpha);

    sigmill::detail::snr_estimator_slot d_slot;
    std::atomic<int> d_msg_nsample;
};
