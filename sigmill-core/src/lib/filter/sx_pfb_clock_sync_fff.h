#pragma once
// Polyphase symbol clock synchroniser for real streams.

#include <sx_pfb_clock_sync_base.h>

#include <memory>
#include <vector>

// Recovers symbol timing from a real stream and emits one sample per
// symbol, like sx_pfb_clock_sync_ccf but with one loop gain (alpha = gain,
// beta = gain^2 / 4), reversed rows and no setters. The derivative taps are
// the prototype's central differences divided by the largest positive one
// ({4, 2, 1} has none: its difference -3 is divided by 1e-20, giving
// {0, -3e20, 0}). Outputs 1, 2 and 3, when connected (1 or 4 outputs
// only), carry the error, the rate and the phase of each symbol.
//
// Parameters, with their units and usual values:
// - sps: input samples per symbol, whole or fractional; 2 or more is usual.
//   Each symbol advances the input by floor(sps) samples; the fraction
//   enters the rate.
// - gain: the phase gain alpha applied to each symbol's timing error, no
//   unit; the rate gain is gain^2 / 4. The loop is updated once per
//   symbol; small gains, about 0.1 or less, are usual, and a larger gain
//   locks faster but follows the noise more.
// - taps: the matched filter's prototype at filter_size times the input
//   rate, at least 1 tap.
// - filter_size: the number of branches N, the phase resolution being 1/N
//   of an input sample; 32 is usual.
// - init_phase: the starting phase k in branches, from 0 to N - 1.
// - max_rate_deviation: the bound of the tracked rate, in branches per
//   symbol; about 1 to 2 is usual.
class sx_pfb_clock_sync_fff : public sx_pfb_clock_sync_base<sx_fir_fff> {
  public:
    // std::invalid_argument for filter_size 0, an empty prototype, or a
    // non-finite sps, gain, init_phase or max_rate_deviation, and, before
    // anything is allocated, for filter_size above 1048576 (naming
    // filter_size) or taps that come to more than 67108864 coefficients
    // over its branches (filter_size * ceil(taps / filter_size)).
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

    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    float d_alpha;
    float d_beta;
};

typedef std::shared_ptr<sx_pfb_clock_sync_fff> sx_pfb_clock_sync_fff_sptr;

sx_pfb_clock_sync_fff_sptr sx_make_pfb_clock_sync_fff(double sps, float gain,
                                                      const std::vector<float>& taps,
                                                      unsigned int filter_size, float init_phase,
                                                      float max_rate_deviation);
