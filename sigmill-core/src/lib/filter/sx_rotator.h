#pragma once
// A phasor that advances by a fixed increment per sample, for moving a
// stream in frequency one sample at a time.

#include <sx_types.h>

#include <complex>
#include <cstdint>

// rotate(a) returns a times the current phase, then advances the phase by
// the increment. The phase starts at 1 + 0j, so the first sample leaves
// unchanged; every 512 rotations it is divided by its magnitude, which
// keeps rounding from growing or shrinking it. The increment is stored
// normalised to magnitude 1. Single precision throughout.
class sx_rotator {
  public:
    sx_rotator() = default;

    void set_phase_incr(sx_complex incr) { d_phase_incr = incr / std::abs(incr); }

    sx_complex phase() const { return d_phase; }
    sx_complex phase_incr() const { return d_phase_incr; }

    sx_complex rotate(sx_complex in)
    {
        d_counter++;
        sx_complex z = d_phase * in;
        d_phase *= d_phase_incr;
        // Low nine bits zero: after rotations 512, 1024, ... also once the
        // counter has wrapped.
        if ((d_counter & 511u) == 0)
            d_phase /= std::abs(d_phase);
        return z;
    }

  protected:
    sx_complex d_phase{1, 0};
    sx_complex d_phase_incr{1, 0};
    uint32_t d_counter = 0; // rotations so far, modulo 2^32
};
