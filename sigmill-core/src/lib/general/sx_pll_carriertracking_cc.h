#pragma once
// Phase-locked loop that turns a tracked carrier down to 0 Hz.

#include <pending_update.h>
#include <sx_types.h>
#include <sxi_pll_block.h>

#include <atomic>

class sx_pll_carriertracking_cc;
typedef std::shared_ptr<sx_pll_carriertracking_cc> sx_pll_carriertracking_cc_sptr;

// loop_bw: radians per sample, >= 0; usually 0.001 to 0.1 (narrow for a
//   clean carrier under noise, wide to follow modulation or fast drift).
// max_freq, min_freq: the frequency limits, radians per sample: 2pi times
//   the largest expected offset (Hz) over the sample rate; maximum first.
sx_pll_carriertracking_cc_sptr sx_make_pll_carriertracking_cc(float loop_bw, float max_freq,
                                                              float min_freq);

// Locks a second-order loop to the phase of a complex carrier and outputs the
// input turned back by the loop phase. It keeps a lock signal, the running
// average (weight alpha) of the in-phase part of the turned input; with the
// squelch enabled, a sample is zeroed while |lock signal| is not above the
// lock threshold. Setters and getters may be called from any thread while
// the graph runs; a value set applies from the next work call.
class sx_pll_carriertracking_cc : public sxi_pll_block<sx_complex> {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    // |lock signal| > lock threshold, from the values after the last work call.
    bool lock_detector();
    // Zeroes the samples while unlocked where `enable` is true, passes them
    // where it is false; returns enable.
    bool squelch_enable(bool enable);
    // The lock threshold `threshold`, in the units of the input amplitude,
    // compared with |lock signal|; usually about half the expected carrier
    // amplitude. Returns threshold.
    float set_lock_threshold(float threshold);

  private:
    friend sx_pll_carriertracking_cc_sptr
    sx_make_pll_carriertracking_cc(float loop_bw, float max_freq, float min_freq);
    sx_pll_carriertracking_cc(float loop_bw, float max_freq, float min_freq);

    float d_locksig;                    // owned by work
    std::atomic<float> d_shown_locksig; // d_locksig after the last work call
    float d_lock_threshold;             // work's copy
    bool d_squelch_enable;              // work's copy
    pending_update<float> d_threshold_update;
    pending_update<bool> d_squelch_update;
};
