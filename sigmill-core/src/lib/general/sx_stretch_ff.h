#pragma once
// Per-vector rescaler anchored at a lower bound.

#include <sx_sync_block.h>

class sx_stretch_ff;
typedef std::shared_ptr<sx_stretch_ff> sx_stretch_ff_sptr;

sx_stretch_ff_sptr sx_make_stretch_ff(float lo, unsigned vlen);

// For each vector v of vlen floats with m = max(v) - lo not zero, outputs
// lo * (1 - (v[j] - lo) / m): the largest element maps to 0 and an element
// equal to lo stays lo. A vector with m equal to zero passes unchanged.
class sx_stretch_ff : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_stretch_ff_sptr sx_make_stretch_ff(float lo, unsigned vlen);
    sx_stretch_ff(float lo, unsigned vlen);

    float d_lo;
    unsigned d_vlen;
};
