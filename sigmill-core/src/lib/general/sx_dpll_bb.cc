/*
 * Runs a phase accumulator that gains 1 / period per sample and marks an output each time it nears
 * 1. Input pulses pull the phase and refill d_restart, the count of marks that may still be
 * written without another pulse.
 */
#include "sx_dpll_bb.h"

#include <sx_sptr_magic.h>

#include <cstdio>

sx_dpll_bb_sptr sx_make_dpll_bb(float period, float gain)
{
    return std::dynamic_pointer_cast<sx_dpll_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_dpll_bb(period, gain)));
}

// The threshold lies half a step below 1, so a mark falls on the sample nearest the wrap: period
// 10 gives frequency 0.1 and threshold 0.95.
sx_dpll_bb::sx_dpll_bb(float period, float gain)
    : sx_sync_block("dpll_bb", sx_make_io_signature(1, 1, 1), sx_make_io_signature(1, 1, 1)),
      d_restart(0), d_pulse_phase(0), d_pulse_frequency(1.0f / period), d_gain(gain),
      d_decision_threshold(float(1.0 - 0.5 * double(d_pulse_frequency)))
{
    std::fprintf(stderr, "frequency = %f period = %f gain = %f threshold = %f\n",
                 double(d_pulse_frequency), double(period), double(d_gain),
                 double(d_decision_threshold));
}

int sx_dpll_bb::work(int noutput_items, std::vector<const void*>& input_items,
                     std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++) {
        out[i] = 0;
        if (in[i] == 1) {
            // With no marks left the clock is taken as stopped, and the phase jumps straight to
            // the pulse.
            if (d_restart == 0) {
                d_pulse_phase = 1.0f;
            } else if (d_pulse_phase > 0.5f) {
                // A late clock moves up toward 1, an early one down toward 0: with gain 0.5, 0.8
                // becomes 0.9 and 0.2 becomes 0.1.
                d_pulse_phase =
                    float(double(d_pulse_phase) + double(d_gain) * (1.0 - double(d_pulse_phase)));
            } else {
                d_pulse_phase = d_pulse_phase - d_pulse_phase * d_gain;
            }
            d_restart = 3;
        }
        if (d_pulse_phase > d_decision_threshold) {
            d_pulse_phase -= 1.0f;
            // Once the count is spent the phase still wraps, but nothing is marked.
            if (d_restart > 0) {
                d_restart--;
                out[i] = 1;
            }
        }
        d_pulse_phase = d_pulse_frequency + d_pulse_phase;
    }
    return noutput_items;
}
