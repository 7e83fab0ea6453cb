#include "atsci_sssr.h"

#include <cmath>

const float input_rate = 19200000.0f;
const double ratio_of_rx_clock_to_symbol_freq = input_rate / 10762237.762237763;

namespace {

// 0.01 / 832: the timing loop's gain per segment.
constexpr double LOOP_GAIN = 1.2019230769230771e-05;
// The timing adjustment that moves mu by half an input sample per output;
// the loop filter's state, a running mean of adjustments, stays about as
// small.
constexpr double MAX_TIMING_ADJUSTMENT = 0.5 / LOOP_GAIN;

} // namespace

namespace sssr {

void seg_sync_integrator::reset()
{
    for (auto& c : d_integrator)
        c = -16;
}

int seg_sync_integrator::update(int weight, int index)
{
    int t = d_integrator[index] + weight;
    if (t > 15)
        t = 15;
    else if (t < -16)
        t = -16;
    d_integrator[index] = static_cast<int8_t>(t);
    return t;
}

int seg_sync_integrator::find_max(int* value)
{
    int best_index = 0;
    int best = d_integrator[0];
    for (int i = 1; i < SEGMENT_SYMBOLS; i++) {
        if (d_integrator[i] > best) {
            best = d_integrator[i];
            best_index = i;
        }
    }
    *value = best;
    return best_index;
}

} // namespace sssr

void atsci_sssr::reset()
{
    d_shift_reg = 0;
    d_integrator.reset();
    for (float& h : d_history)
        h = 0.0f;
    for (double& e : d_timing_error)
        e = 0.0;
    d_timing_adjust = 0.0;
    d_counter = 0;
    d_symbol_index = 0;
    d_seg_locked = false;
}

void atsci_sssr::update(float sample_in, bool* seg_locked, int* symbol_index, double* timing_adjust)
{
    const int p = d_counter;
    d_timing_error[p] = d_history[1] + d_history[2] - d_history[3] - sample_in;
    d_history[0] = d_history[1];
    d_history[1] = d_history[2];
    d_history[2] = d_history[3];
    d_history[3] = sample_in;

    d_shift_reg = (d_shift_reg >> 1) | (sample_in >= 0.0f ? 0x8 : 0);
    d_integrator.update(d_shift_reg == 0x9 ? 2 : -1, p);

    if (++d_symbol_index >= SEGMENT_SYMBOLS)
        d_symbol_index = 0;
    if (++d_counter >= SEGMENT_SYMBOLS) {
        d_counter = 0;
        int best;
        const int b = d_integrator.find_max(&best);
        d_seg_locked = best > 4;
        d_timing_adjust = d_timing_error[b];
        d_symbol_index = 2 - b;
        if (d_symbol_index < 0)
            d_symbol_index += SEGMENT_SYMBOLS;
    }
    *seg_locked = d_seg_locked;
    *symbol_index = d_symbol_index;
    *timing_adjust = d_timing_adjust;
}

atsci_interpolator::atsci_interpolator(double nominal_ratio_of_rx_clock_to_symbol_freq)
    : d_loop_alpha(0.00025f), d_loop_one_minus_alpha(0.99975f),
      d_nominal_ratio(nominal_ratio_of_rx_clock_to_symbol_freq)
{
    reset();
}

void atsci_interpolator::reset()
{
    d_w = d_nominal_ratio;
    d_mu = 0.5;
    d_loop_state = 0.0f;
    d_incr = 0;
}

bool atsci_interpolator::update(const float input[], int ninputs, int* index,
                                double timing_adjustment, float* output_sample)
{
    if (*index + ntaps() > ninputs)
        return false;
    *output_sample = d_interp.interpolate(&input[*index], static_cast<float>(d_mu));
    // An adjustment beyond what keeps the step within half an input sample
    // of the ratio comes of no signal (levels far off, NaN, infinities); it
    // is limited, and NaN counts as none, so that mu stays in [0, 1) and
    // the index moves forward by about the ratio.
    if (!(std::fabs(timing_adjustment) <= MAX_TIMING_ADJUSTMENT))
        timing_adjustment = std::isnan(timing_adjustment)
                                ? 0.0
                                : std::copysign(MAX_TIMING_ADJUSTMENT, timing_adjustment);
    d_loop_state = d_loop_one_minus_alpha * d_loop_state +
                   d_loop_alpha * static_cast<float>(timing_adjustment);
    d_mu = d_mu + d_loop_state * LOOP_GAIN + d_w;
    const double n = std::floor(d_mu);
    d_incr = static_cast<int>(n);
    d_mu -= n;
    *index += d_incr;
    return true;
}
