#pragma once
// Four-level slicer of a demodulated FLEX signal.

#include <sx_sync_block.h>

class pager_slicer_fb;
typedef std::shared_ptr<pager_slicer_fb> pager_slicer_fb_sptr;

pager_slicer_fb_sptr pager_make_slicer_fb(float alpha);

// Removes the slowly varying offset of the demodulated signal with a
// single-pole running average (weight `alpha` for the newest sample) and
// puts out one symbol byte per sample: 3 for a deviation above 2.0, 2 above
// 0 up to 2.0, 1 from -2.0 to 0 (and for NaN), 0 below -2.0.
class pager_slicer_fb : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend pager_slicer_fb_sptr pager_make_slicer_fb(float alpha);
    explicit pager_slicer_fb(float alpha);

    // Updates the average with x, then decides the symbol of x.
    unsigned char slice(float x);

    float d_alpha;
    float d_beta; // 1 - alpha
    float d_avg;
};
