#pragma once
// FLEX block de-interleaver of one phase.

#include <sx_sync_decimator.h>

#include <cstdint>

class pager_flex_deinterleave;
typedef std::shared_ptr<pager_flex_deinterleave> pager_flex_deinterleave_sptr;

pager_flex_deinterleave_sptr pager_make_flex_deinterleave();

// Takes one phase's bits (one per byte item) in blocks of 256, undoes the
// interleaving over eight code words, corrects each word and puts out its
// 21 information bits as an int item (earliest bit least significant):
// eight items per block. A phase without data (all zero bits) gives
// 0x1FFFFF words.
class pager_flex_deinterleave : public sx_sync_decimator {
  public:
    // Handles exactly one block whatever noutput_items is: returns 8.
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend pager_flex_deinterleave_sptr pager_make_flex_deinterleave();
    pager_flex_deinterleave();

    uint32_t d_codewords[8]; // received words of the current block, uncorrected
};
