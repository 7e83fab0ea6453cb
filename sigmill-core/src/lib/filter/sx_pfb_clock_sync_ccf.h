#pragma once
// Polyphase symbol clock synchroniser for complex streams.

#include <polyphase_bank.h>
#include <sx_block.h>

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
// The derivative taps are the prototype's central differences multiplied by
// s, the sum over the differentiator's partial sums of their magnitudes
// ({1, 2, 3} gives {0, 8, 0}), so the loop gains act in proportion to the
// prototype's energy. Texts of refusals begin "sx_pfb_clock_sync_cc:".
// The gain setters may be called from any thread while the graph runs;
// work reads the gains once per call.
class sx_pfb_clock_sync_ccf : public sx_block {
  public:
    // std::invalid_argument for filter_size 0 or a prototype of fewer than
    // 2 taps; osps below 1 std::invalid_argument
    // "sx_block::set_output_multiple"; a negative loop_bw std::out_of_range
    // as set_loop_bandwidth.
    sx_pfb_clock_sync_ccf(double sps, float loop_bw, const std::vector<float>& taps,
                          unsigned int filter_size, float init_phase, float max_rate_deviation,
                          int osps);
    ~sx_pfb_clock_sync_ccf() override;

    // Appends to diff the prototype's derivative, as described above.
    static void create_diff_taps(const std::vector<float>& taps, std::vector<float>& diff);
    // alpha and beta from the loop bandwidth and the damping factor.
    void update_gains();

    // Each checks its argument first and changes nothing on refusal
    // (std::out_of_range).
    void set_loop_bandwidth(float bw);
    void set_damping_factor(float df);
    void set_alpha(float alpha);
    void set_beta(float beta);

    float get_loop_bandwidth() const;
    float get_damping_factor() const;
    float get_alpha() const;
    float get_beta() const;
    float get_clock_rate() const;

    sx_polyphase_rows get_taps() const;
    sx_polyphase_rows get_diff_taps() const;
    // std::out_of_range outside 0..filter_size - 1.
    std::vector<float> get_channel_taps(int channel) const;
    std::vector<float> get_diff_channel_taps(int channel) const;
    // "[ [t, t, ..., t],[...], ]" and a newline, taps as "%.4e" formats them.
    std::string get_taps_as_string() const;
    std::string get_diff_taps_as_string() const;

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
    int d_nfilters;
    int d_osps;
    float d_max_dev;
    sx_polyphase_bank<sx_fir_ccf> d_filters;
    sx_polyphase_bank<sx_fir_ccf> d_diff_filters;
    unsigned int d_taps_per_filter;

    // Loop parameters, shared with the application's threads.
    mutable std::mutex d_mutex;
    float d_loop_bw;
    float d_damping;
    float d_alpha;
    float d_beta;
    float d_rate_f; // written by work only, under the mutex

    // Loop state, the scheduler's thread only.
    float d_k;
    float d_rate_i;
    int d_filtnum;
    float d_error;
    int d_out_idx;
    int d_skip; // position in the next call's input where it starts
};

typedef std::shared_ptr<sx_pfb_clock_sync_ccf> sx_pfb_clock_sync_ccf_sptr;

sx_pfb_clock_sync_ccf_sptr sx_make_pfb_clock_sync_ccf(double sps, float loop_bw,
                                                      const std::vector<float>& taps,
                                                      unsigned int filter_size, float init_phase,
                                                      float max_rate_deviation, int osps);
