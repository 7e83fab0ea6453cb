#pragma once
// Polyphase symbol clock synchroniser for real streams.

#include <polyphase_bank.h>
#include <sx_block.h>

#include <memory>
#include <vector>

// Recovers symbol timing from a real stream and emits one sample per
// symbol, like sx_pfb_clock_sync_ccf but with one loop gain (alpha = gain,
// beta = gain^2 / 4), reversed rows and no setters. The derivative taps are
// the prototype's central differences divided by the largest positive one
// ({4, 2, 1} has none: its difference -3 is divided by 1e-20, giving
// {0, -3e20, 0}). Outputs 1, 2 and 3, when connected (1 or 4 outputs
// only), carry the error, the rate and the phase of each symbol.
class sx_pfb_clock_sync_fff : public sx_block {
  public:
    // std::invalid_argument for filter_size 0 or an empty prototype.
    sx_pfb_clock_sync_fff(double sps, float gain, const std::vector<float>& taps,
                          unsigned int filter_size, float init_phase, float max_rate_deviation);
    ~sx_pfb_clock_sync_fff() override;

    // Replaces diff by the prototype's derivative, as described above.
    static void create_diff_taps(const std::vector<float>& taps, std::vector<float>& diff);

    // Row `channel` as stored (row c holds branch N - 1 - c);
    // std::out_of_range outside 0..filter_size - 1.
    std::vector<float> channel_taps(int channel) const;
    std::vector<float> diff_channel_taps(int channel) const;
    // "[ [t, t,t,...,t],[...], ]" and a newline on the standard output.
    void print_taps();
    void print_diff_taps();

    // Enough for one symbol's advance and a branch beyond where the next
    // call starts, so that every call can make progress.
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    bool check_topology(int ninputs, int noutputs) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    bool d_updated;
    double d_sps; // whole samples per symbol
    float d_alpha;
    float d_beta;
    int d_nfilters;
    sx_polyphase_bank<sx_fir_fff> d_filters;
    sx_polyphase_bank<sx_fir_fff> d_diff_filters;
    unsigned int d_taps_per_filter;
    float d_k;
    float d_rate_i;
    float d_rate_f;
    float d_max_dev;
    int d_filtnum;
    int d_skip; // position in the next call's input where it starts
};

typedef std::shared_ptr<sx_pfb_clock_sync_fff> sx_pfb_clock_sync_fff_sptr;

sx_pfb_clock_sync_fff_sptr sx_make_pfb_clock_sync_fff(double sps, float gain,
                                                      const std::vector<float>& taps,
                                                      unsigned int filter_size, float init_phase,
                                                      float max_rate_deviation);
