#pragma once
// Polyphase decimator that extracts one channel of a complex stream.

#include <polyphase_bank.h>
#include <sx_fft.h>
#include <sx_sync_block.h>

#include <memory>
#include <vector>

// Extracts one channel of a complex signal while decimating by D: the
// signal comes as D streams (one per branch, as a deinterleaver makes
// them; the last stream feeds branch 0), each branch filters its stream
// and a D-point backward FFT of the branch outputs gives every channel,
// of which the block keeps bin `channel`: output i is the sum over j of
// branch j's output times e^{+2 pi i j channel / D}. set_taps may be
// called from any thread while the graph runs: the next work call splits
// the taps, returns 0, and the call after it filters with them.
class sx_pfb_decimator_ccf : public sx_sync_block {
  public:
    // std::invalid_argument for decim 0, a channel not below decim, or an
    // empty prototype; before anything is allocated, for decim above
    // 1048576 (naming decim) or taps that come to more than 67108864
    // coefficients over the decim branches (decim * ceil(taps / decim)).
    sx_pfb_decimator_ccf(unsigned int decim, const std::vector<float>& taps, unsigned int channel);
    ~sx_pfb_decimator_ccf() override;

    // Hands the prototype `taps` to the next work call; an empty one, or one
    // of more than 67108864 coefficients over the branches, raises
    // std::invalid_argument and changes nothing.
    void set_taps(const std::vector<float>& taps);
    void print_taps();

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    unsigned int d_rate;
    unsigned int d_chan;
    sx_polyphase_live_bank<sx_fir_ccf> d_bank;
    std::unique_ptr<sxi_fft_complex> d_fft;
};

typedef std::shared_ptr<sx_pfb_decimator_ccf> sx_pfb_decimator_ccf_sptr;

// Keeps channel `channel` of `decim` (D) channels, with the prototype
// filter `taps`; the failures are the constructor's.
sx_pfb_decimator_ccf_sptr
sx_make_pfb_decimator_ccf(unsigned int decim, const std::vector<float>& taps, unsigned int channel);
