#pragma once
// The Mueller-Muller timing loop's omega and mu arithmetic, shared by the
// clock recovery blocks and the M-PSK receiver.

#include <cmath>
#include <stdexcept>

namespace sigmill {
namespace detail {

// v limited to [-limit, limit] without a branch: 0.5 (|v + limit| - |v - limit|).
inline float branchless_clip(float v, float limit)
{
    return 0.5f * (std::fabs(v + limit) - std::fabs(v - limit));
}

// omega (samples per symbol, adapted within omega_centre +- omega_rel) and
// mu (position of the next symbol instant, in samples).
struct mm_timing_loop {
    float mu;
    float omega;
    float gain_omega;
    float gain_mu;
    float omega_rel;
    float omega_low;
    float omega_high;
    float omega_centre;

    // Checks omega and the gains as the blocks require, omega first.
    mm_timing_loop(float omega_, float gain_omega_, float mu_, float gain_mu_, float omega_rel_)
        : mu(mu_), omega(omega_), gain_omega(gain_omega_), gain_mu(gain_mu_), omega_rel(omega_rel_)
    {
        if (omega_ <= 0.0f)
            throw std::out_of_range("clock rate must be > 0");
        if (gain_mu_ < 0.0f || gain_omega_ < 0.0f)
            throw std::out_of_range("Gains must be non-negative");
        set_omega_rel(omega_rel_);
    }

    // The band around the current omega.
    void set_omega_rel(float rel)
    {
        omega_rel = rel;
        omega_high = static_cast<float>(double(omega) * (1.0 + double(rel)));
        omega_low = static_cast<float>(double(omega) * (1.0 - double(rel)));
        omega_centre = 0.5f * (omega_low + omega_high);
    }

    // Adapts omega and mu by the timing error e.
    void adapt(float e)
    {
        omega = omega + gain_omega * e;
        omega = omega_centre + branchless_clip(omega - omega_centre, omega_rel);
        mu = mu + omega + gain_mu * e;
    }

    // The whole samples mu has moved past; mu keeps its fraction in [0, 1).
    int take_whole_samples()
    {
        const float whole = std::floor(mu);
        mu = mu - whole;
        return static_cast<int>(whole);
    }
};

} // namespace detail
} // namespace sigmill
