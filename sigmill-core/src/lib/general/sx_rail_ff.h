#pragma once
// Clipper of a float stream between two rails.

#include <sx_sync_block.h>

class sx_rail_ff;
typedef std::shared_ptr<sx_rail_ff> sx_rail_ff_sptr;

sx_rail_ff_sptr sx_make_rail_ff(float lo, float hi);

// Replaces values below the low rail `lo` by lo and values above the high
// rail `hi` by hi; the low test comes first and NaN passes.
class sx_rail_ff : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_rail_ff_sptr sx_make_rail_ff(float lo, float hi);
    sx_rail_ff(float lo, float hi);

    float d_lo;
    float d_hi;
};
