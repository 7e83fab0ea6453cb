#pragma once
// Packs a byte stream of transport packets into 256-byte records.

#include <sx_sync_decimator.h>

#include <memory>

class atsc_pad;
typedef std::shared_ptr<atsc_pad> atsc_pad_sptr;

atsc_pad_sptr atsc_make_pad();

// Head of the ATSC transmit chain: every 188 input bytes become the data of
// one atsc_mpeg_packet. The stream must already be aligned on packets; the
// sync byte is neither searched for nor checked.
class atsc_pad : public sx_sync_decimator {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_pad_sptr atsc_make_pad();
    atsc_pad();
};
