#pragma once
// Phase-locked loop whose output is its frequency: a frequency detector.

#include <sx_types.h>
#include <sxi_pll_block.h>

class sx_pll_freqdet_cf;
typedef std::shared_ptr<sx_pll_freqdet_cf> sx_pll_freqdet_cf_sptr;

// loop_bw: radians per sample, >= 0; usually 0.001 to 0.1 (narrow for a
//   clean carrier under noise, wide to follow modulation or fast drift).
// max_freq, min_freq: the frequency limits, radians per sample: 2pi times
//   the largest expected offset (Hz) over the sample rate; maximum first.
sx_pll_freqdet_cf_sptr sx_make_pll_freqdet_cf(float loop_bw, float max_freq, float min_freq);

// Locks a second-order loop to the phase of a complex carrier and outputs,
// per sample, the loop frequency (radians per sample) before the sample's
// update; on an FM input that is the demodulated signal. The loop's setters
// and getters may be called from any thread while the graph runs.
class sx_pll_freqdet_cf : public sxi_pll_block<float> {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_pll_freqdet_cf_sptr sx_make_pll_freqdet_cf(float loop_bw, float max_freq,
                                                         float min_freq);
    sx_pll_freqdet_cf(float loop_bw, float max_freq, float min_freq);
};
