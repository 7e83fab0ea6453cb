#pragma once
// The adaptive delta modulator shared by the CVSD encoder and decoder.

#include <cstdint>
#include <string>

// Parameters and state of one CVSD coder. A bit 1 steps the accumulator up
// by the step, a bit 0 down; the step grows by step_min during a run of
// run_length equal bits (once sample_count has reached run_length) and
// otherwise decays, and the accumulator leaks and is clamped.
struct cvsd_core {
    // Refuses, with std::invalid_argument naming `block`, parameters for
    // which the 16-bit step, the run mask or the clamp cannot hold.
    cvsd_core(const std::string& block, short step_min, short step_max, double step_decay,
              double accum_decay, int counter_limit, int run_length, short accum_max,
              short accum_min);

    static int cvsd_round(double x);
    static int cvsd_pow(short base, short power);
    static unsigned int cvsd_bitwise_sum(unsigned int bits);

    // Eight samples per output byte, the earliest bit in bit 7.
    void encode(const short* in, unsigned char* out, int nbytes);
    // Eight samples per input byte.
    void decode(const unsigned char* in, short* out, int nbytes);

    const short step_min;
    const short step_max;
    const double step_decay;
    const double accum_decay;
    const int counter_limit;
    const int run_length;
    const short accum_max;
    const short accum_min;

    int32_t accumulator;
    short step;
    int32_t sample_count;
    uint32_t bit_history; // the most recent bit in bit 0

    const unsigned int run_mask; // the run_length lowest bits

  private:
    void adapt_step();
    void step_accumulator(int bit);
};
