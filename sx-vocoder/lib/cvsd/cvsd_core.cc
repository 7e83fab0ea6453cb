/*
 * Turns 16-bit samples into one bit each and back. The encoder compares a sample with the
 * accumulator, and the resulting bit moves the accumulator and enters the history from which the
 * step adapts; the decoder drives the same helpers from received bits. The state carries over
 * between calls, so a stream may be split across calls but needs an object of its own.
 */
#include "cvsd_core.h"

#include <cmath>
#include <stdexcept>

// run_mask is initialised before the checks in the body run, so it guards run_length itself; a
// length of 3 gives 2^3 - 1 = 7.
cvsd_core::cvsd_core(const std::string& block, short step_min, short step_max, double step_decay,
                     double accum_decay, int counter_limit, int run_length, short accum_max,
                     short accum_min)
    : step_min(step_min), step_max(step_max), step_decay(step_decay), accum_decay(accum_decay),
      counter_limit(counter_limit), run_length(run_length), accum_max(accum_max),
      accum_min(accum_min), accumulator(0), step(step_min), sample_count(1), bit_history(0),
      run_mask(run_length >= 1 && run_length <= 30
                   ? static_cast<unsigned int>(cvsd_pow(2, static_cast<short>(run_length)) - 1)
                   : 0)
{
    auto refuse = [&](const char* why) { throw std::invalid_argument(block + ": " + why); };
    if (run_length < 1 || run_length > 30)
        refuse("run_length must lie in 1 to 30");
    if (accum_min > accum_max)
        refuse("accum_min must not exceed accum_max");
    if (step_min < 1 || step_min > step_max)
        refuse("step_min must lie in 1 to step_max");
    // adapt_step() adds step_min before it limits the step, so the sum has to fit a short.
    if (int(step_max) + int(step_min) > 32767)
        refuse("step_max + step_min must not exceed 32767");
    if (!std::isfinite(step_decay) || step_decay < 0 || !std::isfinite(accum_decay) ||
        accum_decay < 0)
        refuse("decays must be finite and not negative");
    if (step_max * step_decay > 32767)
        refuse("step_max * step_decay must not exceed 32767");
}

// floor(x + 0.5) without a library call: truncation, corrected below zero.
int cvsd_core::cvsd_round(double x)
{
    // For -1.2, y is -0.7 and truncates to 0, which is above y, so the result is -1. Halves go up:
    // 2.5 gives 3 and -2.5 gives -2.
    double y = x + 0.5;
    int i = static_cast<int>(y);
    return i > y ? i - 1 : i;
}

int cvsd_core::cvsd_pow(short base, short power)
{
    return cvsd_round(std::pow(base, power));
}

unsigned int cvsd_core::cvsd_bitwise_sum(unsigned int bits)
{
    return static_cast<unsigned int>(__builtin_popcount(bits));
}

void cvsd_core::adapt_step()
{
    if (sample_count < run_length)
        return;
    // With mask 7, a history ending in 111 counts three ones and one ending in 000 counts three in
    // the complement; 101 counts 2 and 1, so no run.
    bool run = cvsd_bitwise_sum(bit_history & run_mask) >= unsigned(run_length) ||
               cvsd_bitwise_sum(run_mask & ~bit_history) >= unsigned(run_length);
    if (run) {
        short grown = static_cast<short>(step + step_min);
        step = grown < step_max ? grown : step_max;
    } else {
        short decayed = static_cast<short>(cvsd_round(step * step_decay));
        step = decayed > step_min ? decayed : step_min;
    }
}

void cvsd_core::step_accumulator(int bit)
{
    accumulator += bit ? step : -step;
    // From 100 with step 10, a bit 1 and a decay of 0.96875 give 106.56, rounded to 107.
    accumulator = cvsd_round(accumulator * accum_decay);
    if (accumulator >= accum_max)
        accumulator = accum_max;
    else if (accumulator <= accum_min)
        accumulator = accum_min;
}

void cvsd_core::encode(const short* in, unsigned char* out, int nbytes)
{
    for (int k = 0; k < nbytes; k++) {
        unsigned char byte = 0;
        for (int b = 0; b < 8; b++) {
            // A tie gives 1, so a sample of 0 against a fresh accumulator steps up.
            int bit = *in++ >= accumulator ? 1 : 0;
            step_accumulator(bit);
            adapt_step(); // from the bits before this one
            // The count stops rising once it has passed counter_limit.
            if (sample_count <= counter_limit)
                sample_count++;
            bit_history = (bit_history << 1) | static_cast<unsigned int>(bit);
            byte = static_cast<unsigned char>((byte << 1) | bit);
        }
        out[k] = byte;
    }
}

void cvsd_core::decode(const unsigned char* in, short* out, int nbytes)
{
    for (int k = 0; k < nbytes; k++) {
        for (int b = 7; b >= 0; b--) {
            int bit = (in[k] >> b) & 1;
            bit_history = (bit_history << 1) | static_cast<unsigned int>(bit);
            adapt_step(); // from the bits up to this one
            step_accumulator(bit);
            if (sample_count <= counter_limit)
                sample_count++;
            *out++ = static_cast<short>(accumulator);
        }
    }
}
