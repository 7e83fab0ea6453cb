#pragma once
// Unpacks 256-byte transport packet records into a byte stream.

#include <sx_sync_interpolator.h>

#include <memory>

class atsc_depad;
typedef std::shared_ptr<atsc_depad> atsc_depad_sptr;

atsc_depad_sptr atsc_make_depad();

// End of the ATSC receive chain: the 188 data bytes of every atsc_mpeg_packet
// in turn.
class atsc_depad : public sx_sync_interpolator {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_depad_sptr atsc_make_depad();
    atsc_depad();
};
