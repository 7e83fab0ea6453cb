#pragma once
// Two-level threshold with hysteresis on a float stream.

#include <sx_sync_block.h>

class sx_threshold_ff;
typedef std::shared_ptr<sx_threshold_ff> sx_threshold_ff_sptr;

sx_threshold_ff_sptr sx_make_threshold_ff(float lo, float hi, float initial_state);

// Outputs 1.0 above the high threshold `hi`, 0.0 below the low one `lo`,
// and between them (or on either threshold, or for NaN) the last level it
// put out, `initial_state` before the first.
class sx_threshold_ff : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_threshold_ff_sptr sx_make_threshold_ff(float lo, float hi, float initial_state);
    sx_threshold_ff(float lo, float hi, float initial_state);

    float d_lo;
    float d_hi;
    float d_last_state;
};
