/*
 * Keeps the loop's gains, phase and frequency consistent between the thread that runs work and the
 * callers of setters and getters. A setter validates, locks, then writes to the loop or, while a
 * scope is open, to a pending copy. Opening a scope copies the state for the getters to report;
 * closing it moves the pending values in.
 */
#include "sxi_control_loop.h"

#include <phase_fold.h>

#include <cmath>
#include <stdexcept>

namespace {
const float default_damping = 0.70710677f; // the float nearest sqrt(2)/2

// Each check is written so that NaN fails it.
void check_bandwidth(float bw)
{
    if (!(bw >= 0 && std::isfinite(bw)))
        throw std::out_of_range("sxi_control_loop: invalid bandwidth. Must be >= 0.");
}
} // namespace

constexpr double sxi_control_loop::two_pi;

sxi_control_loop::gains sxi_control_loop::compute_gains(float damping, float loop_bw)
{
    // Mixed precision on purpose: 2*zeta*omega in double, omega^2 as a float
    // product, the denominator rounded to float once, the gains in float.
    const double sum = 1.0 + 2.0 * double(damping) * double(loop_bw) + double(loop_bw * loop_bw);
    const float denom = float(sum);
    gains g;
    g.damping = damping;
    g.loop_bw = loop_bw;
    // With damping 0.7071 and bandwidth 0.01 the denominator is about 1.01424, giving alpha near
    // 0.02789 and beta near 0.000394. Since the setters admit no negative damping or bandwidth,
    // the denominator is at least 1.
    g.alpha = (loop_bw * (4.0f * damping)) / denom;
    g.beta = (loop_bw * (4.0f * loop_bw)) / denom;
    return g;
}

sxi_control_loop::sxi_control_loop(float loop_bw, float max_freq, float min_freq)
    : d_phase(0), d_freq(0), d_max_freq(max_freq), d_min_freq(min_freq), d_damping(default_damping),
      d_loop_bw(0), d_alpha(0), d_beta(0), d_in_scope(false), d_new_gains(), d_new_phase(0),
      d_new_freq(0), d_gains_pending(false), d_phase_pending(false), d_freq_pending(false),
      d_scope_gains(), d_scope_phase(0), d_scope_freq(0)
{
    // Needs the initialisers above: the setter reads d_damping through current_gains and, with
    // d_in_scope false, writes the gains straight into the loop.
    set_loop_bandwidth(loop_bw);
    // A NaN limit would never clamp; an infinite one is simply no limit.
    if (std::isnan(max_freq) || std::isnan(min_freq))
        throw std::out_of_range("sxi_control_loop: invalid frequency limits. Must not be NaN.");
}

sxi_control_loop::~sxi_control_loop() = default;

float sxi_control_loop::wrap_phase(float phase)
{
    return sigmill::detail::fold_2pi_rounded(phase);
}

sxi_control_loop::gains sxi_control_loop::current_gains() const
{
    // Pending gains come first so that setters called during one scope build on each other: a
    // bandwidth set after a new damping factor is computed with that new factor.
    if (d_in_scope)
        return d_gains_pending ? d_new_gains : d_scope_gains;
    return {d_damping, d_loop_bw, d_alpha, d_beta};
}

void sxi_control_loop::store_gains(const gains& g)
{
    if (d_in_scope) {
        d_new_gains = g;
        d_gains_pending = true;
        return;
    }
    d_damping = g.damping;
    d_loop_bw = g.loop_bw;
    d_alpha = g.alpha;
    d_beta = g.beta;
}

void sxi_control_loop::update_gains()
{
    // Held across both the read and the store, so that two concurrent setters cannot lose one
    // another's change. The mutex is not recursive, so current_gains and store_gains must not lock
    // it themselves.
    std::lock_guard<std::mutex> lock(d_mutex);
    const gains g = current_gains();
    store_gains(compute_gains(g.damping, g.loop_bw));
}

void sxi_control_loop::set_loop_bandwidth(float bw)
{
    check_bandwidth(bw);
    std::lock_guard<std::mutex> lock(d_mutex);
    store_gains(compute_gains(current_gains().damping, bw));
}

void sxi_control_loop::set_damping_factor(float df)
{
    if (!(df >= 0 && df <= 1))
        throw std::out_of_range("sxi_control_loop: invalid damping factor. Must be in [0,1].");
    std::lock_guard<std::mutex> lock(d_mutex);
    store_gains(compute_gains(df, current_gains().loop_bw));
}

void sxi_control_loop::replace_gain(float gains::*which, float value, const char* error)
{
    if (!(value >= 0 && value <= 1))
        throw std::out_of_range(error);
    std::lock_guard<std::mutex> lock(d_mutex);
    gains g = current_gains();
    g.*which = value;
    // All four values are stored as one set, so the damping and bandwidth stay as reported before
    // even though the replaced gain no longer follows from them.
    store_gains(g);
}

void sxi_control_loop::set_alpha(float alpha)
{
    replace_gain(&gains::alpha, alpha, "sxi_control_loop: invalid alpha. Must be in [0,1].");
}

void sxi_control_loop::set_beta(float beta)
{
    replace_gain(&gains::beta, beta, "sxi_control_loop: invalid beta. Must be in [0,1].");
}

void sxi_control_loop::set_frequency(float frequency)
{
    // A frequency that is not finite would leave the phase NaN for good.
    if (!std::isfinite(frequency))
        throw std::out_of_range("sxi_control_loop: invalid frequency. Must be finite.");
    // An out-of-range value lands on the opposite limit.
    float f = frequency;
    // With limits of -0.5 and 0.5, a request for 0.6 becomes -0.5. The limits are const, so
    // comparing against them needs no lock.
    if (frequency > d_max_freq)
        f = d_min_freq;
    else if (frequency < d_min_freq)
        f = d_max_freq;
    std::lock_guard<std::mutex> lock(d_mutex);
    if (d_in_scope) {
        d_new_freq = f;
        d_freq_pending = true;
    } else {
        d_freq = f;
    }
}

void sxi_control_loop::set_phase(float phase)
{
    if (!std::isfinite(phase))
        throw std::out_of_range("sxi_control_loop: invalid phase. Must be finite.");
    // Wrapped before it is stored, so a getter reports the folded phase even while the value is
    // still pending.
    const float p = wrap_phase(phase);
    std::lock_guard<std::mutex> lock(d_mutex);
    if (d_in_scope) {
        d_new_phase = p;
        d_phase_pending = true;
    } else {
        d_phase = p;
    }
}

float sxi_control_loop::get_loop_bandwidth() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return current_gains().loop_bw;
}

float sxi_control_loop::get_damping_factor() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return current_gains().damping;
}

float sxi_control_loop::get_alpha() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return current_gains().alpha;
}

float sxi_control_loop::get_beta() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return current_gains().beta;
}

float sxi_control_loop::get_frequency() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    // While a scope is open the work thread changes d_freq without the lock, so reading it here
    // would be a data race; the pending value or the copy from the scope's start is used instead.
    if (!d_in_scope)
        return d_freq;
    return d_freq_pending ? d_new_freq : d_scope_freq;
}

float sxi_control_loop::get_phase() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    if (!d_in_scope)
        return d_phase;
    return d_phase_pending ? d_new_phase : d_scope_phase;
}

// Gains, phase and frequency have separate flags, so setting only the phase during a call keeps
// the frequency that the call has tracked meanwhile.
void sxi_control_loop::take_pending()
{
    if (d_gains_pending) {
        d_damping = d_new_gains.damping;
        d_loop_bw = d_new_gains.loop_bw;
        d_alpha = d_new_gains.alpha;
        d_beta = d_new_gains.beta;
        d_gains_pending = false;
    }
    if (d_phase_pending) {
        d_phase = d_new_phase;
        d_phase_pending = false;
    }
    if (d_freq_pending) {
        d_freq = d_new_freq;
        d_freq_pending = false;
    }
}

void sxi_control_loop::open_scope()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    d_scope_gains = {d_damping, d_loop_bw, d_alpha, d_beta};
    d_scope_phase = d_phase;
    d_scope_freq = d_freq;
    // A flag and not a count, so scopes on one loop must not nest: the first to close would end
    // the deferral for both.
    d_in_scope = true;
}

void sxi_control_loop::close_scope()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    // Cleared under the same lock as the take, so a setter that was waiting writes directly
    // afterwards and cannot be overwritten by an older pending value.
    d_in_scope = false;
    take_pending();
}
