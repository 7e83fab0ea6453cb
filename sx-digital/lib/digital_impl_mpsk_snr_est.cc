/*
 * Estimates signal-to-noise ratio from running averages of sample statistics. Each kind's update
 * folds samples into its averages with the weights d_alpha and d_beta, and its snr turns the
 * current averages into decibels without changing them. The simple and skew kinds share one
 * averaging helper, and the two moments kinds share another. Calls to update continue from the
 * averages left by the previous call.
 */
#include "digital_impl_mpsk_snr_est.h"

#include <cmath>
#include <stdexcept>

namespace {
// Single-precision magnitude, through the C library's cabsf.
inline float mag(const sx_complex& x)
{
    return std::abs(x);
}

// M2 and M4 averages of the two moments estimators.
inline void update_moments(int n, const sx_complex* input, double alpha, double beta, double& m2,
                           double& m4)
{
    for (int i = 0; i < n; i++) {
        const float m = mag(input[i]);
        const float m_2 = m * m;
        const float m_4 = m_2 * m_2;
        // From zero with alpha 0.1, a sample of magnitude 2 gives m2 = 0.4 and m4 = 1.6.
        m2 = alpha * m_2 + beta * m2;
        m4 = alpha * m_4 + beta * m4;
    }
}

// The simple estimator's averages for one sample.
inline void update_simple(const sx_complex& x, double alpha, double beta, double& y1, double& y2)
{
    const float re = x.real(), im = x.imag();
    // For x = 3 + 4i this is 9 - 16 = -7, while the magnitude is 5.
    const float re_sq = re * re - im * im; // Re(x * x)
    y1 = alpha * mag(x) + beta * y1;
    y2 = alpha * re_sq + beta * y2;
}
} // namespace

digital_impl_mpsk_snr_est::digital_impl_mpsk_snr_est(double alpha)
    : d_alpha(alpha), d_beta(1.0 - alpha)
{
}

int digital_impl_mpsk_snr_est::update(int, const sx_complex*)
{
    // Throwing instead of being pure virtual keeps the base class constructible.
    throw std::runtime_error("digital_impl_mpsk_snr_est: Unimplemented");
}

double digital_impl_mpsk_snr_est::snr()
{
    throw std::runtime_error("digital_impl_mpsk_snr_est: Unimplemented");
}

void digital_impl_mpsk_snr_est::set_alpha(double alpha)
{
    d_alpha = alpha;
    // Both weights change together so that they still sum to 1; otherwise the averages of a steady
    // input would drift in scale.
    d_beta = 1.0 - alpha;
}

digital_impl_mpsk_snr_est_simple::digital_impl_mpsk_snr_est_simple(double alpha)
    : digital_impl_mpsk_snr_est(alpha), d_y1(0), d_y2(0)
{
}

int digital_impl_mpsk_snr_est_simple::update(int n, const sx_complex* input)
{
    for (int i = 0; i < n; i++)
        update_simple(input[i], d_alpha, d_beta, d_y1, d_y2);
    return n;
}

double digital_impl_mpsk_snr_est_simple::snr()
{
    const double y1_2 = d_y1 * d_y1;
    // With y1 = 1 and y2 = 0.9 the ratio is 10, giving 10 dB. The small constant avoids division
    // by zero when y2 equals y1 squared; before the first sample the result is minus infinity.
    return 10.0 * std::log10(y1_2 / (y1_2 - d_y2 + 1e-20));
}

digital_impl_mpsk_snr_est_skew::digital_impl_mpsk_snr_est_skew(double alpha)
    : digital_impl_mpsk_snr_est(alpha), d_y1(0), d_y2(0), d_y3(0)
{
}

int digital_impl_mpsk_snr_est_skew::update(int n, const sx_complex* input)
{
    for (int i = 0; i < n; i++) {
        update_simple(input[i], d_alpha, d_beta, d_y1, d_y2);
        // d_y1 already includes this sample, because update_simple ran first.
        const double d = mag(input[i]) - d_y1;
        const double k = i;
        // The cubic term vanishes for k = 0 and k = 1, so splitting the same samples into
        // different calls changes y3.
        const double t =
            d * d * d * k * (k - 1.0) / ((k + 1.0) * (k + 1.0)) - 3.0 * d_y2 * d / (k + 1.0);
        d_y3 = d_alpha * t + d_beta * d_y3;
    }
    return n;
}

double digital_impl_mpsk_snr_est_skew::snr()
{
    const double y1_2 = d_y1 * d_y1;
    const double y3_2 = d_y3 * d_y3;
    const double y2_3 = d_y2 * d_y2 * d_y2;
    // Before the first sample the last term is 0 / 0, so the result is NaN.
    return 10.0 * std::log10(y1_2 / (y1_2 - d_y2 + y1_2 * y3_2 / y2_3));
}

digital_impl_mpsk_snr_est_m2m4::digital_impl_mpsk_snr_est_m2m4(double alpha)
    : digital_impl_mpsk_snr_est(alpha), d_y1(0), d_y2(0)
{
}

int digital_impl_mpsk_snr_est_m2m4::update(int n, const sx_complex* input)
{
    // Here d_y1 holds M2 and d_y2 holds M4.
    update_moments(n, input, d_alpha, d_beta, d_y1, d_y2);
    return n;
}

double digital_impl_mpsk_snr_est_m2m4::snr()
{
    // M2 = 1 and M4 = 1.19 give s = 0.9 and a ratio of 1.8 / 0.1 = 18, about 12.6 dB. M4 above
    // twice M2 squared gives NaN.
    const double s = std::sqrt(2.0 * d_y1 * d_y1 - d_y2);
    return 10.0 * std::log10(2.0 * s / (d_y1 - s));
}

digital_impl_snr_est_m2m4::digital_impl_snr_est_m2m4(double alpha, double signal_kurtosis,
                                                     double noise_kurtosis)
    : digital_impl_mpsk_snr_est(alpha), d_y1(0), d_y2(0), d_ks(signal_kurtosis),
      d_kn(noise_kurtosis)
{
}

int digital_impl_snr_est_m2m4::update(int n, const sx_complex* input)
{
    update_moments(n, input, d_alpha, d_beta, d_y1, d_y2);
    return n;
}

double digital_impl_snr_est_m2m4::snr()
{
    const double y1_2 = d_y1 * d_y1;
    const double s =
        (d_kn - 2.0) * d_y1 +
        std::sqrt((4.0 - d_ks * d_kn) * y1_2 + (d_ks + d_kn - 4.0) * d_y2) / (d_ks + d_kn - 4.0);
    return 10.0 * std::log10(s / (d_y1 - s));
}

digital_impl_mpsk_snr_est_svr::digital_impl_mpsk_snr_est_svr(double alpha)
    : digital_impl_mpsk_snr_est(alpha), d_y1(0), d_y2(0), d_last_mag2(0)
{
}

int digital_impl_mpsk_snr_est_svr::update(int n, const sx_complex* input)
{
    for (int i = 0; i < n; i++) {
        const double m = mag(input[i]);
        const double m2 = m * m;
        // Uses the previous sample's power, so it must run before d_last_mag2 is replaced below.
        d_y1 = d_alpha * (m2 * d_last_mag2) + d_beta * d_y1;
        d_y2 = d_alpha * (m2 * m2) + d_beta * d_y2;
        d_last_mag2 = m2;
    }
    return n;
}

double digital_impl_mpsk_snr_est_svr::snr()
{
    // For y1 = 0.8 and y2 = 1, a is 4 and the result about 11.1 dB. An a between 0 and 1 puts a
    // negative number under the root and gives NaN.
    const double a = d_y1 / (d_y2 - d_y1);
    return 10.0 * std::log10(2.0 * ((a - 1.0) + std::sqrt(a * (a - 1.0))));
}
