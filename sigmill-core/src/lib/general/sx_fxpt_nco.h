#pragma once

#include <sx_fxpt.h>
#include <sx_types.h>

#include <cstdint>

// Numerically controlled oscillator on a fixed-point phase: stepping is one
// integer addition that wraps at 2 pi by itself, so the phase never drifts,
// and sine and cosine come from the table of sx_fxpt.
class sx_fxpt_nco {
  public:
    sx_fxpt_nco() : d_phase(0), d_phase_inc(0) {}

    // Phase in radians.
    void set_phase(float angle) { d_phase = sx_fxpt::float_to_fixed(angle); }
    void adjust_phase(float delta_phase)
    {
        d_phase = add(d_phase, sx_fxpt::float_to_fixed(delta_phase));
    }

    // Angle advanced per step, in radians.
    void set_freq(float angle_rate) { d_phase_inc = sx_fxpt::float_to_fixed(angle_rate); }
    void adjust_freq(float delta_angle_rate)
    {
        d_phase_inc = add(d_phase_inc, sx_fxpt::float_to_fixed(delta_angle_rate));
    }

    void step() { d_phase = add(d_phase, d_phase_inc); }

    float get_phase() const { return sx_fxpt::fixed_to_float(d_phase); }
    float get_freq() const { return sx_fxpt::fixed_to_float(d_phase_inc); }

    float sin() const { return sx_fxpt::sin(d_phase); }
    float cos() const { return sx_fxpt::cos(d_phase); }

    // n values (ampl cos, ampl sin) of successive phases, stepping after each;
    // the products are formed in double and rounded to float.
    void sincos(sx_complex* output, int n, double ampl = 1.0)
    {
        for (int i = 0; i < n; i++) {
            float s, c;
            sx_fxpt::sincos(d_phase, &s, &c);
            output[i] = sx_complex(static_cast<float>(ampl * c), static_cast<float>(ampl * s));
            step();
        }
    }

  private:
    // Addition modulo 2^32 (signed overflow would be undefined).
    static int32_t add(int32_t a, int32_t b)
    {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    }

    int32_t d_phase;
    int32_t d_phase_inc;
};
