/*
 * Computes the sampled pulse shapes used for continuous phase modulation, L symbols long except in
 * the default case. phase_response picks the generator by type. The spectral raised cosine and
 * tamed FM pulses are divided by their own sum, while the others rely on a closed-form scale, so
 * that the taps add up to about 1.
 */
#include "sx_cpm.h"

#include <boost/math/special_functions/erf.hpp>

#include <cmath>

namespace {
const double pi = 3.141592653589793;
const double tiny = 4.440892098500626e-16; // 2^-51

// Each value rounded to float first, then divided by the double sum.
std::vector<float> normalised(const std::vector<double>& g, double sum)
{
    std::vector<float> taps(g.size());
    for (size_t i = 0; i < g.size(); i++)
        taps[i] = float(double(float(g[i])) / sum);
    return taps;
}

// The limit at 0 is returned directly, since the quotient would be 0 / 0 there.
double sinc(double u)
{
    return u == 0 ? 1.0 : std::sin(pi * u) / (pi * u);
}
} // namespace

std::vector<float> generate_cpm_lrc_taps(unsigned samples_per_symbol, unsigned L)
{
    const size_t n = size_t(L) * samples_per_symbol;
    const float v = float((1.0 / L) / samples_per_symbol);
    std::vector<float> taps(n);
    // The cosine runs through one full period, so its terms cancel and the taps sum to 1: L = 1
    // with 4 samples gives 0, 0.25, 0.5, 0.25.
    for (size_t i = 0; i < n; i++)
        taps[i] = float(double(v) * (1 - std::cos(2 * pi * double(i) / L / samples_per_symbol)));
    return taps;
}

std::vector<float> generate_cpm_lsrc_taps(unsigned samples_per_symbol, unsigned L, double beta)
{
    const size_t n = size_t(L) * samples_per_symbol;
    const double nd = double(samples_per_symbol) * double(L);
    std::vector<double> g(n);
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        // Time is centred on the pulse: 8 taps run from -4 to 3, with the peak at index 4.
        const double t = double(i) - 0.5 * nd;
        double v = (1 / nd) * sinc(2 * t / nd);
        // At this distance x below is 1 or -1, and the roll-off would be 0 / 0; its limit is pi /
        // 4. For nd = 8 and beta = 1 that happens at t = -2 and t = 2. A beta of 0 makes the
        // distance infinite, so the other branch runs and leaves the plain sinc.
        if (std::fabs(std::fabs(t) - 0.25 * nd / beta) < tiny) {
            v = v * pi / 4; // the removable singularity of the roll-off factor
        } else {
            const double x = 4 * beta * t / nd;
            v = v * std::cos(2 * pi * beta * t / nd) / (1 - x * x);
        }
        g[i] = v;
        sum += v;
    }
    return normalised(g, sum);
}

std::vector<float> generate_cpm_lrec_taps(unsigned samples_per_symbol, unsigned L)
{
    // All taps are equal: 4 samples and L = 2 give 8 taps of 0.125.
    return std::vector<float>(size_t(L) * samples_per_symbol,
                              float((1.0 / L) / samples_per_symbol));
}

double tfm_g0(double t, double T)
{
    // Handled apart because the formula below divides by x cubed.
    if (std::fabs(t) < tiny)
        return 1.145393004159143; // the pulse's value at 0
    const double u = t / T;
    const double x = (t * pi) / T;
    return sinc(u) - 0.411233516712057 *
                         (2 * std::sin(x) - 2 * x * std::cos(x) - x * x * std::sin(x)) /
                         (x * x * x);
}

std::vector<float> generate_cpm_tfm_taps(unsigned samples_per_symbol, unsigned L)
{
    const size_t n = size_t(L) * samples_per_symbol;
    const double T = samples_per_symbol;
    std::vector<double> g(n);
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        const double t = double(i) - double(n >> 1);
        // Three copies of the pulse, one symbol apart and weighted 1, 2, 1, are added together.
        const double v = tfm_g0(t - T, T) + 2 * tfm_g0(t, T) + tfm_g0(t + T, T);
        g[i] = v;
        sum += v;
    }
    return normalised(g, sum);
}

std::vector<float> generate_cpm_gaussian_taps(unsigned samples_per_symbol, unsigned L, double bt)
{
    const size_t n = size_t(L) * samples_per_symbol;
    const double c = bt * 5.336446256636997; // bt * pi * sqrt(2 / ln 2)
    std::vector<float> taps(n);
    for (size_t i = 0; i < n; i++) {
        // Time in symbols from the middle of the pulse: 4 samples and L = 2 run from -1 to 0.75.
        const double tau = (double(i) - double(n) * 0.5) / samples_per_symbol;
        // The difference of the two erf terms is a one-symbol rectangle smoothed by a Gaussian.
        // The taps aren't normalised afterwards, so their sum falls short of 1 by the tails that L
        // cuts off.
        taps[i] = float((boost::math::erf((tau + 0.5) * c) - boost::math::erf((tau - 0.5) * c)) *
                        0.5 / samples_per_symbol);
    }
    return taps;
}

std::vector<float> sx_cpm::phase_response(cpm_type type, unsigned samples_per_symbol, unsigned L,
                                          double beta)
{
    // beta has two meanings here: the roll-off for the spectral raised cosine and the
    // bandwidth-time product for the Gaussian. The other types ignore it.
    switch (type) {
    case CPM_RAISED_COSINE:
        return generate_cpm_lrc_taps(samples_per_symbol, L);
    case CPM_SPECTRAL_RAISED_COSINE:
        return generate_cpm_lsrc_taps(samples_per_symbol, L, beta);
    case CPM_RECTANGULAR:
        return std::vector<float>(size_t(L) * samples_per_symbol,
                                  float((1.0 / L) / samples_per_symbol));
    case CPM_TAMED_FM:
        return generate_cpm_tfm_taps(samples_per_symbol, L);
    case CPM_GAUSSIAN:
        return generate_cpm_gaussian_taps(samples_per_symbol, L, beta);
    default:
        // An unlisted type gets a flat pulse of one symbol, whatever L is.
        return std::vector<float>(samples_per_symbol, float(1.0 / samples_per_symbol));
    }
}
