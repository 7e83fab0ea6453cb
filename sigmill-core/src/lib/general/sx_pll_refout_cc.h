#pragma once
// Phase-locked loop whose output is its own unit phasor.

#include <sx_types.h>
#include <sxi_pll_block.h>

class sx_pll_refout_cc;
typedef std::shared_ptr<sx_pll_refout_cc> sx_pll_refout_cc_sptr;

// loop_bw: radians per sample, >= 0; usually 0.001 to 0.1 (narrow for a
//   clean carrier under noise, wide to follow modulation or fast drift).
// max_freq, min_freq: the frequency limits, radians per sample: 2pi times
//   the largest expected offset (Hz) over the sample rate; maximum first.
sx_pll_refout_cc_sptr sx_make_pll_refout_cc(float loop_bw, float max_freq, float min_freq);

// Locks a second-order loop to the phase of a complex carrier and outputs,
// per sample, cos(phase) + j sin(phase) of the loop before it moves: a clean
// copy of the tracked carrier. The loop's setters and getters may be called
// from any thread while the graph runs.
class sx_pll_refout_cc : public sxi_pll_block<sx_complex> {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_pll_refout_cc_sptr sx_make_pll_refout_cc(float loop_bw, float max_freq,
                                                       float min_freq);
    sx_pll_refout_cc(float loop_bw, float max_freq, float min_freq);
};
