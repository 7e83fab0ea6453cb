#pragma once
// Look-ahead gain control: each sample scaled by the reference over the peak
// of a window of samples.

#include <sx_sync_block.h>
#include <sx_types.h>

#include <vector>

class sx_feedforward_agc_cc;
typedef std::shared_ptr<sx_feedforward_agc_cc> sx_feedforward_agc_cc_sptr;

// nsamples: the window length in samples, >= 1, and the block's delay plus
//   one; usually a few symbols' worth, up to about 100.
// reference: the peak magnitude the output aims at, in output units; usually
//   1.
sx_feedforward_agc_cc_sptr sx_make_feedforward_agc_cc(int nsamples, float reference);

// Outputs in[i] * reference / peak, where peak is the largest magnitude
// estimate max(|I|, |Q|) + 0.4 min(|I|, |Q|) of in[i] and the nsamples - 1
// samples after it (at least 0.0001). The output is thus the input delayed
// by nsamples - 1 samples. Throws std::invalid_argument for nsamples < 1.
class sx_feedforward_agc_cc : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_feedforward_agc_cc_sptr sx_make_feedforward_agc_cc(int nsamples, float reference);
    sx_feedforward_agc_cc(int nsamples, float reference);

    int d_nsamples;
    float d_reference;
    std::vector<float> d_estimate; // per-call scratch: estimates of the readable input
    std::vector<int> d_window;     // per-call scratch: indices of the running maximum
};
