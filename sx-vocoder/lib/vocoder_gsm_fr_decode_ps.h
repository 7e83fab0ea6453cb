#pragma once
// GSM 06.10 full-rate decoder: one 33-byte frame to 160 samples.

#include <sx_sync_interpolator.h>

class vocoder_gsm_fr_decode_ps;
typedef std::shared_ptr<vocoder_gsm_fr_decode_ps> vocoder_gsm_fr_decode_ps_sptr;

vocoder_gsm_fr_decode_ps_sptr vocoder_make_gsm_fr_decode_ps();

// Decodes every 33-byte libgsm frame into 160 signed 16-bit samples; a
// handle that cannot be made raises std::runtime_error
// "vocoder_gsm_fr_decode_ps: gsm_create failed".
class vocoder_gsm_fr_decode_ps : public sx_sync_interpolator {
  public:
    ~vocoder_gsm_fr_decode_ps() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_gsm_fr_decode_ps_sptr vocoder_make_gsm_fr_decode_ps();
    vocoder_gsm_fr_decode_ps();

    void* d_gsm; // the libgsm handle
};
