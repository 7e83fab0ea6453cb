#pragma once
// G.723 24 kbit/s ADPCM decoder to 16-bit samples.

#include <sx_sync_block.h>

class vocoder_g723_24_decode_bs;
typedef std::shared_ptr<vocoder_g723_24_decode_bs> vocoder_g723_24_decode_bs_sptr;

vocoder_g723_24_decode_bs_sptr vocoder_make_g723_24_decode_bs();

// Turns each 3-bit G.723 code (the low bits of a byte) into a signed 16-bit
// sample. The coder's state carries from call to call.
class vocoder_g723_24_decode_bs : public virtual sx_sync_block {
  public:
    ~vocoder_g723_24_decode_bs() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override = 0;

  protected:
    vocoder_g723_24_decode_bs();
};
