#pragma once

#include <sx_sincos.h>
#include <sx_types.h>

#include <cmath>

// Floating-point numerically controlled oscillator: a double-precision phase
// in radians, advanced by a double-precision increment per step and folded
// back into [-pi, pi] by whole turns. The reference for the fixed-point
// oscillator and the oscillator of the carrier loops.
template <class o_type, class i_type> class sx_nco {
  public:
    sx_nco() : phase(0), phase_inc(0) {}
    virtual ~sx_nco() {}

    // Phase in radians.
    void set_phase(double angle) { phase = angle; }
    void adjust_phase(double delta_phase) { phase += delta_phase; }

    // Angle advanced per step, in radians.
    void set_freq(double angle_rate) { phase_inc = angle_rate; }
    void adjust_freq(double delta_angle_rate) { phase_inc += delta_angle_rate; }

    void step()
    {
        const double pi = 3.141592653589793;
        const double two_pi = 6.283185307179586;
        phase += phase_inc;
        if (std::fabs(phase) > pi) {
            // A phase many turns out (or infinite) is reduced in one go, so that
            // the loops below stay short and always end.
            if (std::fabs(phase) > 1e6)
                phase = std::fmod(phase, two_pi);
            while (phase > pi)
                phase -= two_pi;
            while (phase < -pi)
                phase += two_pi;
        }
    }

    double get_phase() const { return phase; }
    double get_freq() const { return phase_inc; }

    o_type sin() const { return static_cast<o_type>(std::sin(phase)); }
    o_type cos() const { return static_cast<o_type>(std::cos(phase)); }

    // Sine and cosine of the phase rounded to float.
    void sincos(float* sinx, float* cosx) const
    {
        sx_sincosf(static_cast<float>(phase), sinx, cosx);
    }

    // n values (cos, sin) of successive phases, stepping after each.
    void sincos(sx_complex* output, int n)
    {
        for (int i = 0; i < n; i++) {
            float s, c;
            sx_sincosf(static_cast<float>(phase), &s, &c);
            output[i] = sx_complex(c, s);
            step();
        }
    }

  protected:
    double phase;
    double phase_inc;
};
