#pragma once
// G.721 (32 kbit/s ADPCM) encoder of 16-bit samples.

#include <sx_sync_block.h>

class vocoder_g721_encode_sb;
typedef std::shared_ptr<vocoder_g721_encode_sb> vocoder_g721_encode_sb_sptr;

vocoder_g721_encode_sb_sptr vocoder_make_g721_encode_sb();

// Turns each signed 16-bit sample into a 4-bit G.721 code, one byte per
// code. The coder's state carries from call to call.
class vocoder_g721_encode_sb : public virtual sx_sync_block {
  public:
    ~vocoder_g721_encode_sb() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override = 0;

  protected:
    vocoder_g721_encode_sb();
};
