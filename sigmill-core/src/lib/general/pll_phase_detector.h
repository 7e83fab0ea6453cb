#pragma once
// Phase error of the phase-locked loops: the sample's angle less the loop
// phase, folded once into [-pi, pi].

#include <sx_fast_atan2f.h>
#include <sx_types.h>

namespace sigmill {
namespace detail {

// One correction step by 2pi, compared and corrected in double. A loop phase
// within [-2pi, 2pi] less an angle within [-pi, pi] needs no more than one.
inline float pll_mod_2pi(float x)
{
    const double pi = 3.141592653589793;
    const double xd = x;
    if (xd > pi)
        return float(xd - 2.0 * pi);
    if (xd < -pi)
        return float(xd + 2.0 * pi);
    return x;
}

inline float pll_phase_detector(sx_complex sample, float ref_phase)
{
    return pll_mod_2pi(sx_fast_atan2f(sample.imag(), sample.real()) - ref_phase);
}

} // namespace detail
} // namespace sigmill
