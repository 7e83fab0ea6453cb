#pragma once
// codec2 decoder: one 50-byte frame item to 160 samples.

#include <sx_sync_interpolator.h>

struct CODEC2;
class vocoder_codec2_decode_ps;
typedef std::shared_ptr<vocoder_codec2_decode_ps> vocoder_codec2_decode_ps_sptr;

vocoder_codec2_decode_ps_sptr vocoder_make_codec2_decode_ps();

// Decodes every 50-byte item (a 2400 bit/s codec2 frame in its first 6
// bytes) into 160 signed 16-bit samples. A handle that cannot be made
// raises std::runtime_error "vocoder_codec2_decode_ps: codec2_create failed".
class vocoder_codec2_decode_ps : public sx_sync_interpolator {
  public:
    ~vocoder_codec2_decode_ps() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_codec2_decode_ps_sptr vocoder_make_codec2_decode_ps();
    vocoder_codec2_decode_ps();

    CODEC2* d_codec2;
};
