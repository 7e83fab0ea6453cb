#pragma once
// codec2 encoder: 160 samples to one 50-byte frame item.

#include <sx_sync_decimator.h>

struct CODEC2;
class vocoder_codec2_encode_sp;
typedef std::shared_ptr<vocoder_codec2_encode_sp> vocoder_codec2_encode_sp_sptr;

vocoder_codec2_encode_sp_sptr vocoder_make_codec2_encode_sp();

// Encodes every 160 signed 16-bit samples with codec2 at 2400 bit/s into a
// 50-byte item: the 6 packed bytes of the frame first, zeros after. A
// handle that cannot be made raises std::runtime_error
// "vocoder_codec2_encode_sp: codec2_create failed".
class vocoder_codec2_encode_sp : public sx_sync_decimator {
  public:
    ~vocoder_codec2_encode_sp() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_codec2_encode_sp_sptr vocoder_make_codec2_encode_sp();
    vocoder_codec2_encode_sp();

    CODEC2* d_codec2;
};
