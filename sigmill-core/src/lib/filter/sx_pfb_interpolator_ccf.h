#pragma once
// Polyphase interpolator of complex streams by an integer factor.

#include <polyphase_bank.h>
#include <sx_sync_interpolator.h>

#include <memory>
#include <vector>

// Raises the rate of a complex stream by I with a polyphase bank: for every
// input position the I branches run over the same window and their outputs
// follow in branch order, which equals filtering the zero-stuffed input
// with the whole prototype (an impulse comes out as the prototype).
// set_taps may be called from any thread while the graph runs: the next
// work call splits the taps, returns 0, and the call after it filters with
// them.
class sx_pfb_interpolator_ccf : public sx_sync_interpolator {
  public:
    // interp 0 raises std::invalid_argument "sx_block::set_output_multiple",
    // an empty prototype std::invalid_argument; so do, before anything is
    // allocated, interp above 1048576 (naming interp) and taps that come
    // to more than 67108864 coefficients over the interp branches
    // (interp * ceil(taps / interp)).
    sx_pfb_interpolator_ccf(unsigned int interp, const std::vector<float>& taps);
    ~sx_pfb_interpolator_ccf() override;

    // Hands the prototype `taps` to the next work call; an empty one, or one
    // of more than 67108864 coefficients over the branches, raises
    // std::invalid_argument and changes nothing.
    void set_taps(const std::vector<float>& taps);
    void print_taps();

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    unsigned int d_rate;
    sx_polyphase_live_bank<sx_fir_ccf> d_bank;
};

typedef std::shared_ptr<sx_pfb_interpolator_ccf> sx_pfb_interpolator_ccf_sptr;

// Interpolates by `interp` (I) with the prototype filter `taps`; the
// failures are the constructor's.
sx_pfb_interpolator_ccf_sptr sx_make_pfb_interpolator_ccf(unsigned int interp,
                                                          const std::vector<float>& taps);
