#pragma once
// Polyphase synthesizer: up to N channels into one wideband complex stream.

#include <pending_update.h>
#include <polyphase_split.h>
#include <sx_fft.h>
#include <sx_sync_interpolator.h>
#include <sxi_fir_filter_with_buffer.h>

#include <boost/thread/mutex.hpp>

#include <memory>
#include <vector>

// Polyphase synthesizer, the inverse of the channelizer: up to N channel
// streams are combined into one stream N times faster. For every input
// position the channels' items go into the bins of an N-point backward FFT
// (channel_map()[i] names the bin of input i) whose outputs run through
// the N branches of a polyphase bank. Twice oversampled (twox) it uses a
// 2N-point FFT and two banks, the even and the odd taps of each branch,
// alternating between the FFT's halves from one input position to the
// next. The output lags the input by T items per stream. Taps and channel
// map may be changed from any thread while the graph runs; every operation
// holds the block's mutex.
class sx_pfb_synthesizer_ccf : public sx_sync_interpolator {
  public:
    // std::invalid_argument "sx_pfb_synthesizer_ccf: number of channels
    // must be even for 2x oversampling.\n" for twox with an odd numchans;
    // std::invalid_argument for an empty prototype. Before anything is
    // allocated, std::invalid_argument also for numchans above 1048576
    // (naming numchans) or taps that come to more than 67108864
    // coefficients over the numchans branches (numchans * ceil(taps /
    // numchans), in each bank when twice oversampled).
    sx_pfb_synthesizer_ccf(unsigned int numchans, const std::vector<float>& taps, bool twox);
    ~sx_pfb_synthesizer_ccf() override;

    // Splits the new prototype `taps` (set_taps1 or set_taps2 by the form);
    // the next work call returns 0. An empty prototype, or one of more than 67108864
    // coefficients over the branches, raises std::invalid_argument and
    // changes nothing.
    void set_taps(const std::vector<float>& taps);
    void print_taps();
    sx_polyphase_rows taps() const;

    // An empty map changes nothing. An entry outside 0..F * N - 1 raises
    // std::invalid_argument "sx_pfb_synthesizer_ccf::set_channel_map: map
    // range out of bounds.\n", a map shorter than the connected inputs
    // "sx_pfb_synthesizer_ccf::set_channel_map: map shorter than the
    // connected inputs.\n"; the old map stays. An accepted map clears the
    // FFT's input bins.
    void set_channel_map(const std::vector<int>& map);
    std::vector<int> channel_map() const;

    // Also refuses a graph with more inputs than the channel map has entries.
    bool check_topology(int ninputs, int noutputs) override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    // Called with the mutex held.
    void set_taps1(const std::vector<float>& taps);
    void set_taps2(const std::vector<float>& taps);

    unsigned int d_numchans;
    int d_twox;  // F: 1, or 2 when twice oversampled
    int d_state; // which FFT half feeds the first bank, when F = 2
    std::vector<std::unique_ptr<sxi_fir_filter_with_buffer_ccf>> d_filters;
    sx_polyphase_rows d_taps;
    unsigned int d_taps_per_filter;
    std::unique_ptr<sxi_fft_complex> d_fft;
    std::vector<int> d_channel_map;
    int d_connected_inputs; // from the last check_topology, 0 before
    // The history of the latest split, installed by the next work call
    // (which then returns 0) on the scheduler's thread.
    pending_update<unsigned> d_new_history;
    mutable boost::mutex d_mutex;
};

typedef std::shared_ptr<sx_pfb_synthesizer_ccf> sx_pfb_synthesizer_ccf_sptr;

// Combines up to `numchans` channels (N) with the prototype filter `taps`,
// twice oversampled where `twox` is true; the failures are the
// constructor's.
sx_pfb_synthesizer_ccf_sptr sx_make_pfb_synthesizer_ccf(unsigned int numchans,
                                                        const std::vector<float>& taps, bool twox);
