#pragma once
// Taps shared by the MMSE fractional-delay interpolators: row k is the 8-tap
// least-squares interpolator for the delay k / SXI_MMSE_NSTEPS, band-limited
// to a quarter of the sample rate. Tap 0 weighs the newest sample.

#include <cmath>

constexpr unsigned SXI_MMSE_NTAPS = 8;
constexpr unsigned SXI_MMSE_NSTEPS = 128;

extern const float sxi_mmse_interpolator_taps[SXI_MMSE_NSTEPS + 1][SXI_MMSE_NTAPS];

// Row for the fractional position mu: the nearest to mu * SXI_MMSE_NSTEPS
// (round half to even, in single precision), kept within the table for mu
// outside [0, 1] and for NaN.
inline unsigned sxi_mmse_interpolator_step(float mu)
{
    float pos = mu * static_cast<float>(SXI_MMSE_NSTEPS);
    if (!(pos > 0.0f))
        return 0;
    if (pos >= static_cast<float>(SXI_MMSE_NSTEPS))
        return SXI_MMSE_NSTEPS;
    return static_cast<unsigned>(lrintf(pos));
}
