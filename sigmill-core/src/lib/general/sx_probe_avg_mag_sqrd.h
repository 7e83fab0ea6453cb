#pragma once
// Average-power probes: a single-pole average of |x|^2 compared with a
// threshold in decibels.

#include <alpha_pair.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <atomic>

template <typename T, bool WithOutput> class sx_probe_avg_mag_sqrd;

typedef sx_probe_avg_mag_sqrd<sx_complex, true> sx_probe_avg_mag_sqrd_cf;
typedef sx_probe_avg_mag_sqrd<sx_complex, false> sx_probe_avg_mag_sqrd_c;
typedef sx_probe_avg_mag_sqrd<float, false> sx_probe_avg_mag_sqrd_f;

typedef std::shared_ptr<sx_probe_avg_mag_sqrd_cf> sx_probe_avg_mag_sqrd_cf_sptr;
typedef std::shared_ptr<sx_probe_avg_mag_sqrd_c> sx_probe_avg_mag_sqrd_c_sptr;
typedef std::shared_ptr<sx_probe_avg_mag_sqrd_f> sx_probe_avg_mag_sqrd_f_sptr;

template <typename T, bool WithOutput>
std::shared_ptr<sx_probe_avg_mag_sqrd<T, WithOutput>>
sx_make_probe_avg_mag_sqrd(double threshold_db, double alpha);

sx_probe_avg_mag_sqrd_cf_sptr sx_make_probe_avg_mag_sqrd_cf(double threshold_db, double alpha);
sx_probe_avg_mag_sqrd_c_sptr sx_make_probe_avg_mag_sqrd_c(double threshold_db, double alpha);
sx_probe_avg_mag_sqrd_f_sptr sx_make_probe_avg_mag_sqrd_f(double threshold_db, double alpha);

// Keeps the running average avg = `alpha` * |x|^2 + (1 - alpha) * avg of its
// input (complex or float) and publishes, at the end of every work call, the
// average as power() and whether it stands at or above the threshold
// (`threshold_db` in dB, the power 10^(threshold_db/10)) as
// above_threshold(). The cf form also writes, for every input item, the
// average as it stood before that item. An alpha outside [0, 1] is refused
// with std::out_of_range "Alpha must be in [0, 1]\n". The setters and
// readers may be called from any thread while the graph runs; a new alpha
// applies from the next work call.
template <typename T, bool WithOutput> class sx_probe_avg_mag_sqrd : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    bool above_threshold() const { return d_unmuted.load(std::memory_order_acquire); }
    double power() const { return d_level.load(std::memory_order_acquire); }
    double threshold() const;
    // The averaging weight `alpha` of the newest item, within [0, 1]
    // (std::out_of_range otherwise).
    void set_alpha(double alpha);
    // The threshold `decibels` in dB: the power 10^(decibels/10).
    void set_threshold(double decibels);

  private:
    friend std::shared_ptr<sx_probe_avg_mag_sqrd<T, WithOutput>>
    sx_make_probe_avg_mag_sqrd<T, WithOutput>(double threshold_db, double alpha);
    sx_probe_avg_mag_sqrd(double threshold_db, double alpha);

    std::atomic<double> d_threshold; // linear power ratio
    sigmill::detail::alpha_pair d_alpha;
    double d_avg; // touched by the constructor and work only
    std::atomic<bool> d_unmuted;
    std::atomic<double> d_level;
};
