#pragma once
// Turns symbol segments into soft symbol segments.

#include <atsc_types.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_ds_to_softds;
typedef std::shared_ptr<atsc_ds_to_softds> atsc_ds_to_softds_sptr;

atsc_ds_to_softds_sptr atsc_make_ds_to_softds();

// Each symbol v becomes the level 2v - 7; the info is copied.
class atsc_ds_to_softds : public sx_sync_block {
  public:
    void map_to_soft_symbols(atsc_soft_data_segment& out, const atsc_data_segment& in);
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_ds_to_softds_sptr atsc_make_ds_to_softds();
    atsc_ds_to_softds();
};
