#pragma once
// Packs the equalised symbol stream into numbered soft data segments.

#include <atsc_syminfo.h>
#include <atsc_types.h>
#include <sx_block.h>

#include <cstdint>
#include <memory>

class atsc_field_sync_demux;
typedef std::shared_ptr<atsc_field_sync_demux> atsc_field_sync_demux_sptr;

atsc_field_sync_demux_sptr atsc_make_field_sync_demux();

// Aligns itself on segment starts, drops the field sync segments and turns
// each data segment's 832 symbols into an atsc_soft_data_segment numbered 0
// to 311 within its field, flagged as field 2 after a field sync whose
// field_index is 1. Loss of alignment, numbering overflow and short input
// are reported on the standard error stream.
class atsc_field_sync_demux : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items);

  private:
    friend atsc_field_sync_demux_sptr atsc_make_field_sync_demux();
    atsc_field_sync_demux();

    bool d_locked;
    bool d_in_field2;
    int d_segment_number;
    uint64_t d_next_input;
    uint64_t d_lost_index;
    uint64_t d_inputs0_index;
    int d_inputs0_size;
    int d_consume;
};
