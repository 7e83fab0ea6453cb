#pragma once
// Data interleaver of the ATSC transmit chain.

#include <atsci_data_interleaver.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_interleaver;
typedef std::shared_ptr<atsc_interleaver> atsc_interleaver_sptr;

atsc_interleaver_sptr atsc_make_interleaver();

// Spreads the bytes of each Reed-Solomon coded packet over 52 packets; the
// pipeline information passes unchanged.
class atsc_interleaver : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_interleaver_sptr atsc_make_interleaver();
    atsc_interleaver();

    atsci_data_interleaver d_interleaver;
};
