#pragma once
// A-law decoder to 16-bit samples.

#include <sx_sync_block.h>

class vocoder_alaw_decode_bs;
typedef std::shared_ptr<vocoder_alaw_decode_bs> vocoder_alaw_decode_bs_sptr;

vocoder_alaw_decode_bs_sptr vocoder_make_alaw_decode_bs();

// Turns each 8-bit G.711 A-law code into its signed 16-bit sample.
class vocoder_alaw_decode_bs : public sx_sync_block {
  public:
    ~vocoder_alaw_decode_bs() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_alaw_decode_bs_sptr vocoder_make_alaw_decode_bs();
    vocoder_alaw_decode_bs();
};
