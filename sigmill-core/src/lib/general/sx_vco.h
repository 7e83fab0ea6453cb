#pragma once
// Double-precision voltage-controlled oscillator, the reference for the
// fixed-point one.

#include <phase_fold.h>

#include <cmath>

// The phase (radians, double) is kept within [-pi, pi] by whole turns. o_type
// is the output type of cosine() and modulate(), i_type their input type.
template <class o_type, class i_type> class sx_vco {
  public:
    sx_vco() : d_phase(0) {}
    virtual ~sx_vco() {}

    // phase += step, then folded when |phase| > pi. A phase too large for a
    // turn to change (or infinite) is reduced by its remainder; inf gives NaN.
    void advance(double step) { d_phase = sigmill::detail::fold_pi_double(d_phase + step); }
    o_type cosine() const { return o_type(std::cos(d_phase)); }
    double phase_radians() const { return d_phase; }

    // out[i] = amplitude * cosine() of the phase before in[i], then the phase
    // advances by in[i] * k.
    void modulate(o_type* out, const i_type* in, int n, double k, double amplitude)
    {
        for (int i = 0; i < n; i++) {
            out[i] = o_type(double(cosine()) * amplitude);
            advance(double(in[i]) * k);
        }
    }

  private:
    double d_phase;
};
