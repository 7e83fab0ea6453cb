#pragma once
// Polyphase channelizer: one wideband complex stream into N channels.

#include <pending_update.h>
#include <polyphase_split.h>
#include <sx_block.h>
#include <sx_fft.h>
#include <sx_fir.h>

#include <boost/thread/mutex.hpp>

#include <memory>
#include <vector>

// Polyphase channelizer: splits a complex signal, delivered as N streams
// (one per branch, as a deinterleaver makes them), into N channels with a
// polyphase filter bank and an N-point backward FFT. Output m carries FFT
// bin channel_map()[m]; with an oversample rate r (N / r a whole number
// from 1 to N) each output carries r items per input item. Taps and channel
// map may be changed from any thread while the graph runs; every operation
// holds the block's mutex.
class sx_pfb_channelizer_ccf : public sx_block {
  public:
    // std::invalid_argument "sx_pfb_channelizer: oversample rate must be
    // N/i for i in [1, N]" unless numchans / oversample_rate is such an i;
    // std::invalid_argument for an empty prototype. Before anything is
    // allocated, std::invalid_argument also for numchans above 1048576
    // (naming numchans) or taps that come to more than 67108864
    // coefficients over the numchans branches (numchans * ceil(taps /
    // numchans)).
    sx_pfb_channelizer_ccf(unsigned int numchans, const std::vector<float>& taps,
                           float oversample_rate);
    ~sx_pfb_channelizer_ccf() override;

    // Splits the new prototype `taps` into the bank; the next work call
    // returns 0 and the one after it filters with the new taps. An empty prototype,
    // or one of more than 67108864 coefficients over the branches, raises
    // std::invalid_argument and changes nothing.
    void set_taps(const std::vector<float>& taps);
    void print_taps();
    sx_polyphase_rows taps() const;

    // An empty map changes nothing. A map with an entry outside 0..N - 1
    // raises std::invalid_argument "sx_pfb_channelizer_ccf::set_channel_map:
    // map range out of bounds.\n", one shorter than the connected outputs
    // std::invalid_argument "sx_pfb_channelizer_ccf::set_channel_map: map
    // shorter than the connected outputs.\n"; the old map stays.
    void set_channel_map(const std::vector<int>& map);
    std::vector<int> channel_map() const;

    // Also refuses a graph with more outputs than the channel map has entries.
    bool check_topology(int ninputs, int noutputs) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;

  private:
    void split(const std::vector<float>& taps);

    unsigned int d_nfilts;
    float d_oversample_rate;
    int d_rate_ratio; // R = N / oversample rate
    int d_output_multiple;
    std::vector<std::unique_ptr<sx_fir_ccf>> d_filters;
    sx_polyphase_rows d_taps;
    unsigned int d_taps_per_filter;
    std::unique_ptr<sxi_fft_complex> d_fft;
    std::vector<int> d_idxlut;
    std::vector<int> d_channel_map;
    int d_connected_outputs; // from the last check_topology, 0 before
    // The history of the latest split, installed by the next work call
    // (which then returns 0) on the scheduler's thread.
    pending_update<unsigned> d_new_history;
    mutable boost::mutex d_mutex;
};

typedef std::shared_ptr<sx_pfb_channelizer_ccf> sx_pfb_channelizer_ccf_sptr;

// Splits into `numchans` channels (N) with the prototype filter `taps`,
// each output carrying `oversample_rate` (r) items per input item; the
// failures are the constructor's.
sx_pfb_channelizer_ccf_sptr sx_make_pfb_channelizer_ccf(unsigned int numchans,
                                                        const std::vector<float>& taps,
                                                        float oversample_rate);
