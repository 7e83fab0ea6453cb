#pragma once
// The filter banks and timing state shared by the polyphase clock
// synchronisers.

#include <polyphase_bank.h>
#include <sx_block.h>

#include <vector>

// Base of sx_pfb_clock_sync_ccf and sx_pfb_clock_sync_fff: a bank of the
// prototype's filter_size branches, a bank of its derivative's, and the
// state that picks a branch for every output. The phase k counts in
// branches, 1/filter_size of an input sample each; the rate, the branches
// that k gains per output beyond the whole samples per symbol, is split into
// a whole part and the fractional part that the loop tracks, kept within the
// maximum rate deviation. Either block accepts 1 or 4 outputs.
template <class Kernel> class sx_pfb_clock_sync_base : public sx_block {
  public:
    ~sx_pfb_clock_sync_base() override;

    // Enough for one symbol's advance and a branch beyond where the next
    // call starts, so that every call can make progress.
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    bool check_topology(int ninputs, int noutputs) override;

  protected:
    typedef void (*diff_taps_fn)(const std::vector<float>& taps, std::vector<float>& diff);

    // Refuses filter_size 0, a prototype of fewer than min_taps taps, a bank
    // beyond the bounds of sx_polyphase_check_bank (filter_size above
    // 1048576, more than 67108864 coefficients) and a non-finite sps,
    // init_phase or max_rate_deviation with std::invalid_argument (texts
    // begin with who), all before anything is allocated; then splits the
    // prototype and its derivative (made by create_diff) into the banks and
    // sets the history. lookahead: the items that a symbol's later outputs
    // read beyond its first.
    sx_pfb_clock_sync_base(const char* name, sx_io_signature_sptr input_signature,
                           sx_io_signature_sptr output_signature, const char* who, double sps,
                           const std::vector<float>& taps, size_t min_taps,
                           diff_taps_fn create_diff, unsigned int filter_size, float init_phase,
                           float max_rate_deviation, sx_row_placement placement, int lookahead);

    bool d_updated;
    double d_sps; // whole samples per symbol
    int d_nfilters;
    float d_max_dev;
    sx_polyphase_bank<Kernel> d_filters;
    sx_polyphase_bank<Kernel> d_diff_filters;
    unsigned int d_taps_per_filter; // the taps both banks read at each position

    // Loop state, written by the scheduler's thread only
    // (sx_pfb_clock_sync_ccf writes d_rate_f under its mutex, for
    // get_clock_rate).
    float d_k;
    float d_rate_i;
    float d_rate_f;
    int d_filtnum;
    int d_skip; // position in the next call's input where it starts

  private:
    const int d_lookahead;
};
