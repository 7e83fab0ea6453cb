#include "sxi_control_loop.h"

#include <phase_fold.h>

#include <cmath>
#include <stdexcept>

namespace {
const float default_damping = 0.70710677f; // the float nearest sqrt(2)/2

void check_bandwidth(float bw)
{
    if (bw < 0)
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
    g.alpha = (loop_bw * (4.0f * damping)) / denom;
    g.beta = (loop_bw * (4.0f * loop_bw)) / denom;
    return g;
}

sxi_control_loop::sxi_control_loop(float loop_bw, float max_freq, float min_freq)
    : d_phase(0), d_freq(0), d_max_freq(max_freq), d_min_freq(min_freq), d_damping(default_damping),
      d_loop_bw(0), d_alpha(0), d_beta(0),
      d_gain_update((check_bandwidth(loop_bw), compute_gains(default_damping, loop_bw))),
      d_phase_update(0.0f), d_freq_update(0.0f), d_shown_phase(0), d_shown_freq(0)
{
    const gains g = d_gain_update.get();
    d_loop_bw = g.loop_bw;
    d_alpha = g.alpha;
    d_beta = g.beta;
}

sxi_control_loop::~sxi_control_loop() = default;

float sxi_control_loop::wrap_phase(float phase)
{
    return sigmill::detail::fold_2pi_rounded(phase);
}

void sxi_control_loop::update_gains()
{
    std::lock_guard<std::mutex> lock(d_setter_mutex);
    const gains g = d_gain_update.get();
    d_gain_update.set(compute_gains(g.damping, g.loop_bw));
}

void sxi_control_loop::set_loop_bandwidth(float bw)
{
    check_bandwidth(bw);
    std::lock_guard<std::mutex> lock(d_setter_mutex);
    const gains g = d_gain_update.get();
    d_gain_update.set(compute_gains(g.damping, bw));
}

void sxi_control_loop::set_damping_factor(float df)
{
    if (df < 0 || df > 1)
        throw std::out_of_range("sxi_control_loop: invalid damping factor. Must be in [0,1].");
    std::lock_guard<std::mutex> lock(d_setter_mutex);
    const gains g = d_gain_update.get();
    d_gain_update.set(compute_gains(df, g.loop_bw));
}

void sxi_control_loop::replace_gain(float gains::*which, float value, const char* error)
{
    if (value < 0 || value > 1)
        throw std::out_of_range(error);
    std::lock_guard<std::mutex> lock(d_setter_mutex);
    gains g = d_gain_update.get();
    g.*which = value;
    d_gain_update.set(g);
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
    // An out-of-range value lands on the opposite limit.
    if (frequency > d_max_freq)
        d_freq_update.set(d_min_freq);
    else if (frequency < d_min_freq)
        d_freq_update.set(d_max_freq);
    else
        d_freq_update.set(frequency);
}

void sxi_control_loop::set_phase(float phase)
{
    d_phase_update.set(wrap_phase(phase));
}

float sxi_control_loop::get_loop_bandwidth() const
{
    return d_gain_update.get().loop_bw;
}

float sxi_control_loop::get_damping_factor() const
{
    return d_gain_update.get().damping;
}

float sxi_control_loop::get_alpha() const
{
    return d_gain_update.get().alpha;
}

float sxi_control_loop::get_beta() const
{
    return d_gain_update.get().beta;
}

float sxi_control_loop::get_frequency() const
{
    std::lock_guard<std::mutex> lock(d_state_mutex);
    return d_freq_update.pending() ? d_freq_update.get() : d_shown_freq;
}

float sxi_control_loop::get_phase() const
{
    std::lock_guard<std::mutex> lock(d_state_mutex);
    return d_phase_update.pending() ? d_phase_update.get() : d_shown_phase;
}

void sxi_control_loop::take_pending()
{
    std::lock_guard<std::mutex> lock(d_state_mutex);
    gains g;
    if (d_gain_update.take(g)) {
        d_damping = g.damping;
        d_loop_bw = g.loop_bw;
        d_alpha = g.alpha;
        d_beta = g.beta;
    }
    if (d_phase_update.take(d_phase))
        d_shown_phase = d_phase;
    if (d_freq_update.take(d_freq))
        d_shown_freq = d_freq;
}

void sxi_control_loop::publish_state()
{
    std::lock_guard<std::mutex> lock(d_state_mutex);
    d_shown_phase = d_phase;
    d_shown_freq = d_freq;
}
