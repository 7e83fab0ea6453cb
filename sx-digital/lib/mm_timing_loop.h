#pragma once
// The Mueller-Muller timing loop's omega and mu arithmetic, shared by the
// clock recovery blocks and the M-PSK receiver.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string>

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

    // Checks omega and the gains as the blocks require, omega first, then
    // that mu and omega_rel are usable; block names the block in the texts
    // of the last two. Every check fails for NaN, and none lets an infinity
    // through: a non-finite omega or mu would stop the loop from moving
    // through its input.
    mm_timing_loop(const char* block, float omega_, float gain_omega_, float mu_, float gain_mu_,
                   float omega_rel_)
        : mu(mu_), omega(omega_), gain_omega(gain_omega_), gain_mu(gain_mu_), omega_rel(omega_rel_)
    {
        if (!(omega_ > 0.0f && std::isfinite(omega_)))
            throw std::out_of_range("clock rate must be > 0");
        if (!(gain_mu_ >= 0.0f && gain_omega_ >= 0.0f && std::isfinite(gain_mu_) &&
              std::isfinite(gain_omega_)))
            throw std::out_of_range("Gains must be non-negative");
        if (!std::isfinite(mu_))
            throw std::out_of_range(std::string(block) + ": mu must be finite");
        check_omega_rel(omega_rel_, block);
        set_omega_rel(omega_rel_);
    }

    // A negative band would turn omega's deviation over each symbol.
    static void check_omega_rel(float rel, const char* where)
    {
        if (!(rel >= 0.0f && std::isfinite(rel)))
            throw std::out_of_range(std::string(where) + ": omega_rel must be finite and >= 0");
    }

    // The band around the current omega.
    void set_omega_rel(float rel)
    {
        omega_rel = rel;
        omega_high = static_cast<float>(double(omega) * (1.0 + double(rel)));
        omega_low = static_cast<float>(double(omega) * (1.0 - double(rel)));
        omega_centre = 0.5f * (omega_low + omega_high);
    }

    // Adapts omega and mu by the timing error e. An error that is not finite
    // (from samples that are not, or whose products overflow) moves neither:
    // taken in, it would leave omega and mu NaN and the loop stuck. The
    // error moves the next symbol instant by at most one symbol either way:
    // a larger step comes of samples near the float range, and would carry
    // mu past what an item count holds.
    void adapt(float e)
    {
        if (!std::isfinite(e))
            e = 0.0f;
        omega = omega + gain_omega * e;
        omega = omega_centre + branchless_clip(omega - omega_centre, omega_rel);
        float step = gain_mu * e;
        if (std::fabs(step) > omega)
            step = std::copysign(omega, step);
        mu = mu + omega + step;
    }

    // The whole samples mu has moved past; mu keeps its fraction in [0, 1).
    int take_whole_samples()
    {
        const float whole = std::floor(mu);
        mu = mu - whole;
        return static_cast<int>(whole);
    }
};

// omega and mu as the last work call left them, for readers on other
// threads while the loop runs: work stores them once per call.
class mm_timing_seen {
  public:
    explicit mm_timing_seen(const mm_timing_loop& loop) : d_mu(loop.mu), d_omega(loop.omega) {}
    void store(const mm_timing_loop& loop)
    {
        d_mu.store(loop.mu, std::memory_order_relaxed);
        d_omega.store(loop.omega, std::memory_order_relaxed);
    }
    float mu() const { return d_mu.load(std::memory_order_relaxed); }
    float omega() const { return d_omega.load(std::memory_order_relaxed); }

  private:
    std::atomic<float> d_mu;
    std::atomic<float> d_omega;
};

} // namespace detail
} // namespace sigmill
