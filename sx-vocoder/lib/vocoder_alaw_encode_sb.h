#pragma once
// A-law encoder of 16-bit samples.

#include <sx_sync_block.h>

class vocoder_alaw_encode_sb;
typedef std::shared_ptr<vocoder_alaw_encode_sb> vocoder_alaw_encode_sb_sptr;

vocoder_alaw_encode_sb_sptr vocoder_make_alaw_encode_sb();

// Turns each signed 16-bit sample into its 8-bit G.711 A-law code.
class vocoder_alaw_encode_sb : public sx_sync_block {
  public:
    ~vocoder_alaw_encode_sb() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_alaw_encode_sb_sptr vocoder_make_alaw_encode_sb();
    vocoder_alaw_encode_sb();
};
