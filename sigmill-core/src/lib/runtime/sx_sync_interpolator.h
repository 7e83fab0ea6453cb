#pragma once
// Stream block with N output items per input item.

#include <sx_sync_block.h>

// A fixed-rate block that produces interpolation() output items per input
// item; its output multiple is the factor, so every call covers whole groups.
// A derived block implements work; the matching input is consumed here.
class sx_sync_interpolator : public sx_sync_block {
  public:
    unsigned interpolation() const { return d_interpolation; }
    // Stores the factor, sets the relative rate to it and the output multiple
    // to it; a factor of 0 (or above the largest int) raises
    // std::invalid_argument "sx_block::set_output_multiple".
    void set_interpolation(unsigned interpolation);

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    int fixed_rate_ninput_to_noutput(int ninput) override;
    int fixed_rate_noutput_to_ninput(int noutput) override;

  protected:
    sx_sync_interpolator(const std::string& name, sx_io_signature_sptr input_signature,
                         sx_io_signature_sptr output_signature, unsigned interpolation);

  private:
    unsigned d_interpolation;
};
