#pragma once
// GSM 06.10 full-rate encoder: 160 samples to one 33-byte frame.

#include <sx_sync_decimator.h>

class vocoder_gsm_fr_encode_sp;
typedef std::shared_ptr<vocoder_gsm_fr_encode_sp> vocoder_gsm_fr_encode_sp_sptr;

vocoder_gsm_fr_encode_sp_sptr vocoder_make_gsm_fr_encode_sp();

// Encodes every 160 signed 16-bit samples into a 33-byte libgsm frame. The
// codec state lives in the block's libgsm handle; a handle that cannot be
// made raises std::runtime_error "vocoder_gsm_fr_encode_sp: gsm_create failed".
class vocoder_gsm_fr_encode_sp : public sx_sync_decimator {
  public:
    ~vocoder_gsm_fr_encode_sp() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_gsm_fr_encode_sp_sptr vocoder_make_gsm_fr_encode_sp();
    vocoder_gsm_fr_encode_sp();

    void* d_gsm; // the libgsm handle
};
