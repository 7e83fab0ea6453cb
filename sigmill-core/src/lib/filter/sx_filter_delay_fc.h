#pragma once
// A float stream delayed to the centre of a FIR filter beside that filter's
// output, as one complex stream.

#include <sx_fir.h>
#include <sx_sync_block.h>

#include <memory>
#include <vector>

class sx_filter_delay_fc;
typedef std::shared_ptr<sx_filter_delay_fc> sx_filter_delay_fc_sptr;

sx_filter_delay_fc_sptr sx_make_filter_delay_fc(const std::vector<float>& taps);

// With N taps and delay N / 2: with one input, output i is
// (in0[i + delay], filter over in0[i ...]); with two inputs the first gives
// the real part and the second is filtered for the imaginary part. The
// first tap weighs the newest item of the window; the history is N. An
// empty tap vector raises std::invalid_argument.
class sx_filter_delay_fc : public sx_sync_block {
  public:
    ~sx_filter_delay_fc() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_filter_delay_fc_sptr sx_make_filter_delay_fc(const std::vector<float>& taps);
    explicit sx_filter_delay_fc(const std::vector<float>& taps);

    unsigned int d_delay;
    sx_fir_fff* d_fir; // owned
};
