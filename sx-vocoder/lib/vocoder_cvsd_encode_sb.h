#pragma once
// CVSD encoder: 16-bit samples to bit streams, eight bits a byte.

#include <sx_sync_decimator.h>

#include <memory>

struct cvsd_core;
class vocoder_cvsd_encode_sb;
typedef std::shared_ptr<vocoder_cvsd_encode_sb> vocoder_cvsd_encode_sb_sptr;

vocoder_cvsd_encode_sb_sptr vocoder_make_cvsd_encode_sb(short step_min, short step_max,
                                                        double step_decay, double accum_decay,
                                                        int counter_limit, int run_length,
                                                        short accum_max, short accum_min);

// Continuously variable slope delta modulation: one bit per sample (1 when
// the sample is at or above the accumulator, which then steps up), the
// earliest of eight in bit 7 of each output byte. Parameters that the
// 16-bit step and clamp cannot hold (run_length outside 1 to 30, accum_min
// above accum_max, step_min below 1 or above step_max, step_max + step_min
// or step_max * step_decay above 32767, decays negative or not finite) are
// refused with std::invalid_argument.
class vocoder_cvsd_encode_sb : public sx_sync_decimator {
  public:
    ~vocoder_cvsd_encode_sb() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_cvsd_encode_sb_sptr vocoder_make_cvsd_encode_sb(short, short, double, double,
                                                                   int, int, short, short);
    vocoder_cvsd_encode_sb(short step_min, short step_max, double step_decay, double accum_decay,
                           int counter_limit, int run_length, short accum_max, short accum_min);

    std::unique_ptr<cvsd_core> d_core;
};
