#pragma once
// Simple power squelch: zeroes samples while the averaged power is below a
// threshold.

#include <alpha_pair.h>
#include <pending_update.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <atomic>
#include <vector>

class sx_simple_squelch_cc;
typedef std::shared_ptr<sx_simple_squelch_cc> sx_simple_squelch_cc_sptr;

sx_simple_squelch_cc_sptr sx_make_simple_squelch_cc(double threshold_db, double alpha);

// Passes a complex sample while the single-pole average (weight `alpha` for
// the newest sample) of the sample power, updated by that sample, reaches
// 10^(`threshold_db`/10) (threshold_db in dB),
// and outputs 0 otherwise; no fading, no gate. An alpha outside [0, 1] is
// refused with std::out_of_range "Alpha must be in [0, 1]\n". The setters
// may be called from any thread while the graph runs; a new value applies
// from the next work call.
class sx_simple_squelch_cc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // The threshold `db` in dB: the power 10^(db/10).
    void set_threshold(double db);
    // The threshold in decibels.
    double threshold() const;
    // The averaging weight `alpha` of the newest sample, within [0, 1]
    // (std::out_of_range otherwise).
    void set_alpha(double alpha);
    std::vector<float> squelch_range() const { return {-50, 50, 1}; }

  private:
    friend sx_simple_squelch_cc_sptr sx_make_simple_squelch_cc(double threshold_db, double alpha);
    sx_simple_squelch_cc(double threshold_db, double alpha);

    double d_threshold; // linear power; work's copy
    pending_update<double> d_threshold_update;
    sigmill::detail::alpha_pair d_alpha;
    double d_avg;                // owned by work
    std::atomic<bool> d_unmuted; // whether the last average reached the threshold
};
