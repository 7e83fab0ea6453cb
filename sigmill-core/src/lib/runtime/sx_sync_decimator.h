#pragma once
// Stream block with one output item per N input items.

#include <sx_sync_block.h>

// A fixed-rate block that consumes decimation() input items per output item.
// A derived block implements work; the matching input is consumed here.
class sx_sync_decimator : public sx_sync_block {
  public:
    unsigned decimation() const { return d_decimation; }
    // Stores the factor and sets the relative rate to 1 / factor; a factor of
    // 0 raises std::invalid_argument "sx_sync_decimator::set_decimation".
    void set_decimation(unsigned decimation);

    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    int fixed_rate_ninput_to_noutput(int ninput) override;
    int fixed_rate_noutput_to_ninput(int noutput) override;

  protected:
    // Sets the factor through set_decimation, so 0 is refused the same way.
    sx_sync_decimator(const std::string& name, sx_io_signature_sptr input_signature,
                      sx_io_signature_sptr output_signature, unsigned decimation);

  private:
    unsigned d_decimation;
};
