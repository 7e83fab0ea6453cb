#pragma once
// Reed-Solomon RS(207,187) decoder of received packets.

#include <atsci_reed_solomon.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_rs_decoder;
typedef std::shared_ptr<atsc_rs_decoder> atsc_rs_decoder_sptr;

atsc_rs_decoder_sptr atsc_make_rs_decoder();

// Corrects up to 10 byte errors per packet. A packet that cannot be decoded
// is passed on as received with the transport-error flag set; the flag is
// cleared on every packet that decodes.
class atsc_rs_decoder : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_rs_decoder_sptr atsc_make_rs_decoder();
    atsc_rs_decoder();

    atsci_reed_solomon d_rs;
};
