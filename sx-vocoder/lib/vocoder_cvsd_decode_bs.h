#pragma once
// CVSD decoder: bit streams, eight bits a byte, to 16-bit samples.

#include <sx_sync_interpolator.h>

#include <memory>

struct cvsd_core;
class vocoder_cvsd_decode_bs;
typedef std::shared_ptr<vocoder_cvsd_decode_bs> vocoder_cvsd_decode_bs_sptr;

vocoder_cvsd_decode_bs_sptr vocoder_make_cvsd_decode_bs(short step_min, short step_max,
                                                        double step_decay, double accum_decay,
                                                        int counter_limit, int run_length,
                                                        short accum_max, short accum_min);

// Continuously variable slope delta demodulation of the encoder's bytes:
// eight samples per byte, from bit 7 down to bit 0, each the accumulator
// after its bit. The parameters are the encoder's and refused alike.
class vocoder_cvsd_decode_bs : public sx_sync_interpolator {
  public:
    ~vocoder_cvsd_decode_bs() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend vocoder_cvsd_decode_bs_sptr vocoder_make_cvsd_decode_bs(short, short, double, double,
                                                                   int, int, short, short);
    vocoder_cvsd_decode_bs(short step_min, short step_max, double step_decay, double accum_decay,
                           int counter_limit, int run_length, short accum_max, short accum_min);

    std::unique_ptr<cvsd_core> d_core;
};
