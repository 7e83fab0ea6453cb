#pragma once
// Segment sync recovery and the timing loop's resampler.

#include <sxi_mmse_fir_interpolator.h>

#include <cstdint>

// Input samples per symbol of the 19.2 MS/s receiver.
extern const float input_rate;
extern const double ratio_of_rx_clock_to_symbol_freq;

namespace sssr {

// One counter per symbol position of a segment, kept in -16 to 15.
class seg_sync_integrator {
  public:
    seg_sync_integrator() { reset(); }
    // Every counter to -16.
    void reset();
    // Adds weight to counter index, clamped; returns the new value.
    int update(int weight, int index);
    // The lowest index of the largest counter; the counter goes to *value.
    int find_max(int* value);

  private:
    static constexpr int SEGMENT_SYMBOLS = 832;
    int8_t d_integrator[SEGMENT_SYMBOLS];
};

} // namespace sssr

// Finds the segment sync (+5, -5, -5, +5) by counting, per symbol position,
// how often the last four signs match it; the best position, once its count
// passes 4, gives segment lock, the symbol index and the timing error
// measured there. A sample of exactly 0.0 counts as positive.
class atsci_sssr {
  public:
    atsci_sssr() { reset(); }
    void reset();
    // One symbol; reports lock, the symbol's index in its segment and the
    // timing adjustment as they now stand.
    void update(float sample_in, bool* seg_locked, int* symbol_index, double* timing_adjust);

  private:
    static constexpr int SEGMENT_SYMBOLS = 832;
    int d_shift_reg;
    sssr::seg_sync_integrator d_integrator;
    float d_history[4]; // oldest first
    double d_timing_error[SEGMENT_SYMBOLS];
    double d_timing_adjust;
    int d_counter;
    int d_symbol_index;
    bool d_seg_locked;
};

// Resamples by a fixed ratio with an 8-tap MMSE interpolator; a first-order
// loop filter of the timing adjustment moves the fractional phase only.
class atsci_interpolator {
  public:
    explicit atsci_interpolator(double nominal_ratio_of_rx_clock_to_symbol_freq);
    void reset();
    // One output from input[*index ..]; false, with nothing changed, when
    // fewer than 8 inputs remain there. *index advances by the whole part
    // of the accumulated ratio. Adjustments are limited to what moves mu by
    // half an input sample per output (NaN to 0), whatever the input held.
    bool update(const float input[], int ninputs, int* index, double timing_adjustment,
                float* output_sample);
    int ntaps() const { return static_cast<int>(d_interp.ntaps()); }

  private:
    sxi_mmse_fir_interpolator d_interp;
    float d_loop_alpha;
    float d_loop_one_minus_alpha;
    float d_loop_state;
    double d_nominal_ratio;
    double d_w;
    double d_mu;
    int d_incr;
};
