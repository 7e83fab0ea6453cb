#pragma once
// Encoder of the rate-1/2, K=7 CCSDS convolutional code.

#include <sx_sync_interpolator.h>

#include <memory>

class sx_encode_ccsds_27_bb;
typedef std::shared_ptr<sx_encode_ccsds_27_bb> sx_encode_ccsds_27_bb_sptr;

sx_encode_ccsds_27_bb_sptr sx_make_encode_ccsds_27_bb();

// Turns each packed data byte (most significant bit first) into 16 code
// symbols, one 0 or 1 per output byte (ccsds_k7_code.h gives the order and
// polarity). The code runs on unbroken from call to call.
class sx_encode_ccsds_27_bb : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_encode_ccsds_27_bb_sptr sx_make_encode_ccsds_27_bb();
    sx_encode_ccsds_27_bb();

    unsigned char d_encstate;
};
