#pragma once
// Voltage-controlled oscillator on a fixed-point phase.

#include <sx_fxpt.h>

#include <cstdint>

// The phase is an sx_fxpt phase (2^31 stands for pi), so accumulation wraps
// by integer overflow and needs no folding; the cosine comes from the table.
class sx_fixed_vco {
  public:
    sx_fixed_vco() : d_phase(0) {}

    // Moves the phase by step radians (folded into [-pi, pi) first).
    void advance(float step)
    {
        d_phase = int32_t(uint32_t(d_phase) + uint32_t(sx_fxpt::to_fixed(step)));
    }
    float cosine() const { return sx_fxpt::fixed_cos(d_phase); }
    float phase_radians() const { return sx_fxpt::to_radians(d_phase); }

    // out[i] = amplitude * cosine() of the phase before in[i], then the
    // phase advances by k * in[i].
    void modulate(float* out, const float* in, int n, float k, float amplitude)
    {
        int32_t phase = d_phase;
        for (int i = 0; i < n; i++) {
            out[i] = amplitude * sx_fxpt::fixed_cos(phase);
            phase = int32_t(uint32_t(phase) + uint32_t(sx_fxpt::to_fixed(k * in[i])));
        }
        d_phase = phase;
    }

  private:
    int32_t d_phase;
};
