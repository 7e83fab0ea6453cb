#pragma once

#include <sx_fir.h>

#include <memory>
#include <vector>

// Estimates a float signal between two samples with an 8-tap filter chosen
// from a bank of nsteps() + 1 minimum-mean-square-error interpolators: for 8
// consecutive samples at input and mu in [0, 1], interpolate returns the
// signal at position 3 + mu, quantised to 1/nsteps() of a sample.
class sxi_mmse_fir_interpolator {
  public:
    sxi_mmse_fir_interpolator();
    ~sxi_mmse_fir_interpolator();
    sxi_mmse_fir_interpolator(const sxi_mmse_fir_interpolator&) = delete;
    sxi_mmse_fir_interpolator& operator=(const sxi_mmse_fir_interpolator&) = delete;

    unsigned ntaps() const;  // input samples read by interpolate: 8
    unsigned nsteps() const; // steps per sample interval: 128

    // Reads input[0] ... input[7]; mu outside [0, 1] is clamped to it.
    float interpolate(const float input[], float mu) const;

  private:
    std::vector<std::unique_ptr<sx_fir_fff>> d_filters; // one per step, built once
};
