#pragma once
// Polyphase symbol clock synchroniser for complex streams.

#include <sx_pfb_clock_sync_base.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Recovers symbol timing from a complex stream of about sps samples per
// symbol and emits osps samples per symbol at the estimated best instants.
// The prototype (a matched filter, usually designed at filter_size times
// the input rate) is split into filter_size branches, its derivative into a
// second bank; a phase k picks the branch of every output, and after each
// symbol the timing error (the symbol's first output times the derivative
// branch's output) corrects phase and rate through a second-order loop.
// Outputs 1, 2 and 3, when connected (1 or 4 outputs only), carry the
// error, the rate and the phase at every position of each symbol.
//
// Parameters, with their units and usual values:
// - sps: input samples per symbol, whole or fractional (2.5 is fine); 2 or
//   more is usual. Each symbol advances the input by floor(sps) samples;
//   the fraction enters the rate.
// - loop_bw: the loop bandwidth in radians per symbol (the loop is updated
//   once per symbol), at least 0. About 2*pi/200 to 2*pi/100 (0.031 to
//   0.063) is a usual choice; a wider loop locks faster but follows the
//   noise more.
// - taps: the matched filter's prototype at filter_size times the input
//   rate, at least 2 taps.
// - filter_size: the number of branches N, the phase resolution being 1/N
//   of an input sample; 32 is usual.
// - init_phase: the starting phase k in branches, from 0 to N - 1 (N / 2
//   starts halfway between two samples).
// - max_rate_deviation: the bound of the tracked rate, in branches per
//   output (the clock rate stays within +-max_rate_deviation); about 1 to 2
//   is usual.
// - osps: output samples per symbol, at least 1; usually 1, or 2 for an
//   equaliser that follows.
//
// The derivative taps are the prototype's central differences multiplied by
// s, the sum over the differentiator's partial sums of their magnitudes
// ({1, 2, 3} gives {0, 8, 0}), so the loop gains act in proportion to the
// prototype's energy. Texts of refusals begin "sx_pfb_clock_sync_cc:".
// The gain setters may be called from any thread while the graph runs;
// work reads the gains once per call.
class sx_pfb_clock_sync_ccf : public sx_pfb_clock_sync_base<sx_fir_ccf> {
  public:
    // std::invalid_argument for filter_size 0, a prototype of fewer than
    // 2 taps, or a non-finite sps, init_phase or max_rate_deviation, and,
    // before anything is allocated, for filter_size above 1048576 (naming
    // filter_size) or taps that come to more than 67108864 coefficients
    // over its branches (filter_size * ceil(taps / filter_size)); osps
    // below 1 std::invalid_argument "sx_block::set_output_multiple"; a
    // negative or non-finite loop_bw std::out_of_range as
    // set_loop_bandwidth.
    sx_pfb_clock_sync_ccf(double sps, float loop_bw, const std::vector<float>& taps,
                          unsigned int filter_size, float init_phase, float max_rate_deviation,
                          int osps);
    ~sx_pfb_clock_sync_ccf() override;

    // Appends to diff the prototype's derivative, as described above.
    static void create_diff_taps(const std::vector<float>& taps, std::vector<float>& diff);
    // alpha and beta from the loop bandwidth and the damping factor.
    void update_gains();

    // Each checks its argument first and changes nothing on refusal
    // (std::out_of_range; NaN and infinities are refused). The bandwidth
    // `bw` is in radians per symbol, at least 0 and finite; the damping
    // factor `df` (no unit, 1/sqrt(2) at construction) and the gains (per
    // symbol: `alpha` corrects the phase, `beta` the rate) lie in [0, 1].
    void set_loop_bandwidth(float bw);
    void set_damping_factor(float df);
    void set_alpha(float alpha);
    void set_beta(float beta);

    float get_loop_bandwidth() const;
    float get_damping_factor() const;
    float get_alpha() const;
    float get_beta() const;
    // The tracked fractional rate, in branches per output.
    float get_clock_rate() const;

    sx_polyphase_rows get_taps() const;
    sx_polyphase_rows get_diff_taps() const;
    // The taps of branch `channel` of the main bank (get_diff_channel_taps:
    // of the derivative bank); std::out_of_range outside 0..filter_size - 1.
    std::vector<float> get_channel_taps(int channel) const;
    std::vector<float> get_diff_channel_taps(int channel) const;
    // "[ [t, t, ..., t],[...], ]" and a newline, taps as "%.4e" formats them.
    std::string get_taps_as_string() const;
    std::string get_diff_taps_as_string() const;

    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    int d_osps;

    // Loop parameters, shared with the application's threads; the mutex
    // also guards d_rate_f, which work alone writes.
    mutable std::mutex d_mutex;
    float d_loop_bw;
    float d_damping;
    float d_alpha;
    float d_beta;

    // Loop state, the scheduler's thread only.
    float d_error;
    int d_out_idx;
};

typedef std::shared_ptr<sx_pfb_clock_sync_ccf> sx_pfb_clock_sync_ccf_sptr;

sx_pfb_clock_sync_ccf_sptr sx_make_pfb_clock_sync_ccf(double sps, float loop_bw,
                                                      const std::vector<float>& taps,
                                                      unsigned int filter_size, float init_phase,
                                                      float max_rate_deviation, int osps);
