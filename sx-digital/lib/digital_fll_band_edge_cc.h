#pragma once
// Band-edge frequency-locked loop for pulse-shaped signals.

#include <pending_update.h>
#include <sx_sync_block.h>
#include <sx_types.h>
#include <sxi_control_loop.h>

#include <vector>

class digital_fll_band_edge_cc;
typedef std::shared_ptr<digital_fll_band_edge_cc> digital_fll_band_edge_cc_sptr;

// samples_per_symbol: input samples per symbol, > 0 and finite; usually 2
//   to 8.
// rolloff: the excess bandwidth of the signal's pulse shape, no unit, in
//   [0, 1]; set it to the transmitter's, usually 0.2 to 0.5.
// filter_size: taps of each band-edge filter, > 0; usually about ten
//   symbols' worth, 10 * samples_per_symbol + 1 (45 at 4 samples per
//   symbol).
// loop_bandwidth: radians per sample, >= 0; usually 0.005 to 0.02 (about
//   2pi/1000 to 2pi/300): the loop only has to pull the frequency in for the
//   phase loop behind it.
digital_fll_band_edge_cc_sptr digital_make_fll_band_edge_cc(float samples_per_symbol, float rolloff,
                                                            int filter_size, float loop_bandwidth);

// sin(pi x) / (pi x), 1 at 0.
float sinc(float x);

// Rotates each sample by the loop phase and filters the rotated stream with
// two band-pass filters on the upper and lower band edges of a signal of
// samples_per_symbol (> 0) and excess bandwidth rolloff (in [0, 1]), each of
// filter_size (> 0) taps; the difference of their output powers steers the
// loop, whose frequency stays within +-4 pi / samples_per_symbol. Output 0:
// the rotated samples, filter_size - 1 samples late; outputs 1, 2 and 3,
// each written when connected: the loop frequency, phase and error.
//
// Bad settings raise std::out_of_range with the texts of the checks and
// change nothing. The setters may be called from any thread while the graph
// runs: the new filters are designed at once and taken up by the next work
// call, which then produces nothing so that the scheduler sees the new
// history (as does the first call). The delay line restarts at zero when
// the filter size changes. The loop's setters may be called likewise.
class digital_fll_band_edge_cc : public sx_sync_block, public sxi_control_loop {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    void set_samples_per_symbol(float sps);
    void set_rolloff(float rolloff);
    void set_filter_size(int filter_size);
    float get_samples_per_symbol() const;
    float get_rolloff() const;
    int get_filter_size() const;

    // Writes both tap vectors (as stored, time-reversed) to the standard output.
    void print_taps();

    // The taps as stored, time-reversed; the last design, whether or not work
    // has taken it up yet.
    std::vector<sx_complex> upper_taps() const { return d_design.get().upper; }
    std::vector<sx_complex> lower_taps() const { return d_design.get().lower; }

  private:
    friend digital_fll_band_edge_cc_sptr digital_make_fll_band_edge_cc(float samples_per_symbol,
                                                                       float rolloff,
                                                                       int filter_size,
                                                                       float loop_bandwidth);
    digital_fll_band_edge_cc(float samples_per_symbol, float rolloff, int filter_size,
                             float loop_bandwidth);

    // One complete set of settings with the filters designed from them.
    struct design {
        float sps = 0;
        float rolloff = 0;
        int filter_size = 0;
        std::vector<sx_complex> lower;
        std::vector<sx_complex> upper;
    };
    static design design_filter(float samples_per_symbol, float rolloff, int filter_size);
    // Designs from the given settings and hands the result to work.
    void redesign(float sps, float rolloff, int filter_size);

    std::mutex d_setter_mutex;       // serialises read-modify-write of the settings
    pending_update<design> d_design; // last design, taken up by work
    design d_active;                 // in force; work only
    bool d_updated;                  // work returns 0 once after taking a design
    std::vector<sx_complex> d_delay; // 2F: each rotated sample at p and p + F
    int d_pos;                       // next write position, 0 ... F - 1
};
