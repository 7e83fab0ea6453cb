#pragma once
// Folding loops that bring an accumulated phase back into its band by whole
// turns, one turn per step, exactly as the oscillators and loops specify
// their arithmetic. A value so large that a step cannot change it (or an
// infinity) is first reduced by its remainder modulo 2 pi, so no loop runs
// forever; an infinity becomes NaN. Every value whose steps make progress
// ends on the same bits as the plain loop.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cmath>

namespace sigmill {
namespace detail {

const double fold_two_pi = 6.283185307179586;

// Into [-2pi, 2pi]: compared and stepped in double, rounded to float after
// each step.
inline float fold_2pi_rounded(float phase)
{
    double p = phase;
    if (!(std::fabs(p) > fold_two_pi))
        return phase;
    while (p > fold_two_pi) {
        const double next = float(p - fold_two_pi);
        p = next == p ? double(float(std::fmod(p, fold_two_pi))) : next;
    }
    while (p < -fold_two_pi) {
        const double next = float(p + fold_two_pi);
        p = next == p ? double(float(std::fmod(p, fold_two_pi))) : next;
    }
    return float(p);
}

// Into [-pi, pi] with the float constants 3.1415927 and 6.2831855, in float.
inline float fold_pi_float(float phase)
{
    const float pi = 3.1415927f, two_pi = 6.2831855f;
    if (phase > pi) {
        while (phase > pi) {
            const float next = phase - two_pi;
            phase = next == phase ? float(std::fmod(double(phase), double(two_pi))) : next;
        }
    }
    if (phase < -pi) {
        while (phase < -pi) {
            const float next = phase + two_pi;
            phase = next == phase ? float(std::fmod(double(phase), double(two_pi))) : next;
        }
    }
    return phase;
}

// Into [-pi, pi] in double, only when |phase| > pi.
inline double fold_pi_double(double phase)
{
    const double pi = 3.141592653589793;
    if (std::fabs(phase) > pi) {
        while (phase > pi) {
            const double next = phase - fold_two_pi;
            phase = next == phase ? std::fmod(phase, fold_two_pi) : next;
        }
        while (phase < -pi) {
            const double next = phase + fold_two_pi;
            phase = next == phase ? std::fmod(phase, fold_two_pi) : next;
        }
    }
    return phase;
}

} // namespace detail
} // namespace sigmill
