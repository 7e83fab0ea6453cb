#pragma once
// Symbol timing recovery of the ATSC receive chain.

#include <atsc_syminfo.h>
#include <atsci_sssr.h>
#include <sx_block.h>

#include <memory>

class atsc_bit_timing_loop;
typedef std::shared_ptr<atsc_bit_timing_loop> atsc_bit_timing_loop_sptr;

atsc_bit_timing_loop_sptr atsc_make_bit_timing_loop();

// Resamples the 19.2 MS/s baseband signal to one sample per symbol, finds
// the segment sync and steers the resampling phase from it. Output 0 holds
// the symbols, output 1 an atsc::syminfo per symbol with its index in the
// segment and whether segment sync is held.
class atsc_bit_timing_loop : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items);

  private:
    friend atsc_bit_timing_loop_sptr atsc_make_bit_timing_loop();
    atsc_bit_timing_loop();

    atsci_sssr d_sssr;
    atsci_interpolator d_interp;
    double d_rx_clock_to_symbol_freq;
    int d_si; // input items used in the current call
};
