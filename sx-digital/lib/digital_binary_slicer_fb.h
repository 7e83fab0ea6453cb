#pragma once
// Hard decisions of real samples: 1 for zero and above, 0 below.

#include <sx_sync_block.h>

class digital_binary_slicer_fb;
typedef std::shared_ptr<digital_binary_slicer_fb> digital_binary_slicer_fb_sptr;

digital_binary_slicer_fb_sptr digital_make_binary_slicer_fb();

// Writes 1 for every input sample x with x >= 0 (so -0.0 too) and 0 for
// every other, NaN included.
class digital_binary_slicer_fb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend digital_binary_slicer_fb_sptr digital_make_binary_slicer_fb();
    digital_binary_slicer_fb();
};
