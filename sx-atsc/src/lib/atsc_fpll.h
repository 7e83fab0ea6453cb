#pragma once
// Carrier tracking loop at the head of the ATSC receive chain.

#include <sx_nco.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_fpll;
typedef std::shared_ptr<atsc_fpll> atsc_fpll_sptr;

atsc_fpll_sptr atsc_make_fpll();

// Levels the real 19.2 MS/s input with an automatic gain control (reference
// 7.8125), mixes it with an oscillator that starts at the 3.065 MHz pilot
// and steers the oscillator's phase and frequency from the arctangent of
// the low-passed mixing products. The output is the levelled input times
// the sine of the oscillator phase: the real baseband signal.
class atsc_fpll : public sx_sync_block {
  public:
    // Sets the filters and the oscillator and prints the initial frequency.
    void initialize();

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_fpll_sptr atsc_make_fpll();
    friend struct atsc_fpll_probe; // tests read the loop state
    atsc_fpll();

    // The sine and cosine of the phase rounded to float that work uses.
    static void phase_sincos_of(float phase, float* sine, float* cosine);

    // A single-pole low-pass filter.
    struct single_pole {
        float alpha;
        float one_minus_alpha;
        float prev_output;
        float filter(float x)
        {
            prev_output = alpha * x + one_minus_alpha * prev_output;
            return prev_output;
        }
    };

    double initial_freq;
    double initial_phase;
    sx_nco<float, float> nco;
    float agc_rate;
    float agc_reference;
    float agc_gain;
    float agc_max_gain; // 0: no limit
    single_pole afci;
    single_pole afcq;
};
