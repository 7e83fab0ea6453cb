#pragma once
// Stream block with one output item per input item.

#include <sx_block.h>

// A fixed-rate block that produces one output item per input item. A derived
// block implements work, which may rely on fixed_rate_noutput_to_ninput(
// noutput_items) readable items on every input; the matching input is then
// consumed here. Also usable as a virtual base class.
class sx_sync_block : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    int fixed_rate_ninput_to_noutput(int ninput) override;
    int fixed_rate_noutput_to_ninput(int noutput) override;

    // Writes up to noutput_items items on every output and returns how many it
    // wrote, SX_WORK_FINISHED or SX_WORK_SELF_PRODUCED.
    virtual int work(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) = 0;

  protected:
    sx_sync_block(const std::string& name, sx_io_signature_sptr input_signature,
                  sx_io_signature_sptr output_signature);
};
