#pragma once
// Reed-Solomon RS(207,187) encoder of randomized packets.

#include <atsci_reed_solomon.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_rs_encoder;
typedef std::shared_ptr<atsc_rs_encoder> atsc_rs_encoder_sptr;

atsc_rs_encoder_sptr atsc_make_rs_encoder();

// Appends 20 parity bytes to the 187 bytes of each record; the pipeline
// information is copied.
class atsc_rs_encoder : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_rs_encoder_sptr atsc_make_rs_encoder();
    atsc_rs_encoder();

    atsci_reed_solomon d_rs;
};
