#pragma once
// Data deinterleaver of the ATSC receive chain.

#include <atsci_data_interleaver.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_deinterleaver;
typedef std::shared_ptr<atsc_deinterleaver> atsc_deinterleaver_sptr;

atsc_deinterleaver_sptr atsc_make_deinterleaver();

// Undoes the data interleaver: every packet comes out 52 packets after it
// entered the interleaver, labelled with that packet's segment and field.
class atsc_deinterleaver : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_deinterleaver_sptr atsc_make_deinterleaver();
    atsc_deinterleaver();

    atsci_data_deinterleaver d_deinterleaver;
};
