#pragma once

#include <sx_fir.h>
#include <sx_types.h>

#include <memory>
#include <vector>

// Estimates an sx_complex signal between two samples with an 8-tap filter
// chosen from a bank of nsteps() + 1 minimum-mean-square-error interpolators
// (the same taps as sxi_mmse_fir_interpolator, applied to both parts): for 8
// consecutive samples at input and mu in [0, 1], interpolate returns the
// signal at position 3 + mu, quantised to 1/nsteps() of a sample.
class sxi_mmse_fir_interpolator_cc {
  public:
    sxi_mmse_fir_interpolator_cc();
    ~sxi_mmse_fir_interpolator_cc();
    sxi_mmse_fir_interpolator_cc(const sxi_mmse_fir_interpolator_cc&) = delete;
    sxi_mmse_fir_interpolator_cc& operator=(const sxi_mmse_fir_interpolator_cc&) = delete;

    unsigned ntaps() const;  // input samples read by interpolate: 8
    unsigned nsteps() const; // steps per sample interval: 128

    // Reads input[0] ... input[7]; mu outside [0, 1] is clamped to it.
    sx_complex interpolate(const sx_complex input[], float mu);

  private:
    std::vector<std::unique_ptr<sx_fir_ccf>> d_filters; // one per step, built once
};
