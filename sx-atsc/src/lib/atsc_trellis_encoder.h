#pragma once
// 12-way trellis encoder block of the ATSC transmit chain.

#include <atsci_trellis_encoder.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_trellis_encoder;
typedef std::shared_ptr<atsc_trellis_encoder> atsc_trellis_encoder_sptr;

atsc_trellis_encoder_sptr atsc_make_trellis_encoder();

// Coded packets in, 8-level symbol segments out, 12 at a time.
class atsc_trellis_encoder : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_trellis_encoder_sptr atsc_make_trellis_encoder();
    atsc_trellis_encoder();

    atsci_trellis_encoder d_encoder;
};
