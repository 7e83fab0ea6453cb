#include <sx_firdes.h>

#include <cmath>
#include <new>
#include <stdexcept>

namespace {

// Transition width times the number of taps over the sampling frequency,
// per window type. Blackman-Harris: measured as the other entries are, from
// the pass-band edge to where the response stays below its peak stop-band
// side lobe.
const float width_factor[6] = {3.3f, 3.1f, 5.5f, 2.0f, 10.0f, 7.8f};

bool valid_window_type(sx_firdes::win_type type)
{
    return static_cast<int>(type) >= 0 && static_cast<int>(type) <= 5;
}

// A vector of n zero taps; a negative count fails as an allocation would.
template <typename T> std::vector<T> zero_taps(long n)
{
    if (n < 0)
        throw std::bad_alloc();
    return std::vector<T>(static_cast<size_t>(n));
}

// Designs whose arguments drive them to infinities or NaNs are refused.
void check_finite(const std::vector<float>& taps)
{
    for (float t : taps)
        if (!std::isfinite(t))
            throw std::out_of_range("sx_firdes: design gives non-finite taps");
}

void check_finite(const std::vector<sx_complex>& taps)
{
    for (const sx_complex& t : taps)
        if (!std::isfinite(t.real()) || !std::isfinite(t.imag()))
            throw std::out_of_range("sx_firdes: design gives non-finite taps");
}

// Power series of the modified Bessel function I0, to full double precision.
// Every term is positive, so for 0 <= x <= kaiser_plain_max the sum stays
// finite and the loop ends.
double kaiser_i0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    double half = x / 2.0;
    for (int k = 1;; ++k) {
        double f = half / k;
        term *= f * f;
        sum += term;
        if (term < sum * 1e-21)
            break;
    }
    return sum;
}

// Above this, I0 is taken scaled by e^-x: I0(710) already overflows.
const double kaiser_plain_max = 100.0;

// e^-x I0(x) for x >= 0. Beyond kaiser_plain_max, the asymptotic series
// 1/sqrt(2 pi x) sum_k ((2k-1)!!)^2 / (k! (8x)^k), whose terms shrink until
// k is about 2x, by which point they are far below double precision.
double kaiser_i0e(double x)
{
    if (x <= kaiser_plain_max)
        return kaiser_i0(x) * std::exp(-x);
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 64; ++k) {
        const double odd = 2.0 * k - 1.0;
        term *= odd * odd / (8.0 * x * k);
        sum += term;
        if (term < sum * 1e-21)
            break;
    }
    return sum / std::sqrt(2.0 * M_PI) / std::sqrt(x);
}

// The Kaiser window I0(beta sqrt(1 - r2)) / I0(beta), 0 <= r2 <= 1, for a
// finite beta >= 0. A large beta is taken through the scaled function, so
// the window stays finite (falling to 0 away from the centre) instead of
// becoming inf / inf.
class kaiser_shape {
  public:
    explicit kaiser_shape(double beta)
        : d_beta(beta), d_scaled(beta > kaiser_plain_max),
          d_i0_beta(d_scaled ? kaiser_i0e(beta) : kaiser_i0(beta))
    {
    }

    double operator()(double r2) const
    {
        const double s = std::sqrt(1.0 - r2);
        if (!d_scaled)
            return kaiser_i0(d_beta * s) / d_i0_beta;
        // e^(x - beta) with x - beta = beta (s - 1), formed without
        // cancelling near the centre.
        const double shift = std::exp(-d_beta * r2 / (1.0 + s));
        return shift * kaiser_i0e(d_beta * s) / d_i0_beta;
    }

  private:
    double d_beta;
    bool d_scaled;
    double d_i0_beta;
};

// Symmetric cosine-sum window a0 - a1 cos(2πn/(N-1)) + a2 cos(4πn/(N-1))
// - a3 cos(6πn/(N-1)). The second half mirrors the first, so that the window
// and the designs made with it are exactly symmetric.
std::vector<float> cosine_window(int ntaps, double a0, double a1, double a2, double a3)
{
    std::vector<float> w = zero_taps<float>(ntaps);
    const double m = ntaps - 1;
    for (int n = 0; 2 * n < ntaps; ++n) {
        double x = 2.0 * M_PI * n / m;
        w[n] = w[ntaps - 1 - n] = static_cast<float>(
            a0 - a1 * std::cos(x) + a2 * std::cos(2.0 * x) - a3 * std::cos(3.0 * x));
    }
    return w;
}

// Windowed-sinc taps: centre(win[M]) for m = 0 and side(m) * win[m+M]
// elsewhere, then scaled so that the response at the reference frequency
// (c(m) gives cos(m w_ref)) equals gain.
template <typename Centre, typename Side, typename Ref>
std::vector<float> windowed_sinc(double gain, int ntaps, const std::vector<float>& win,
                                 Centre centre, Side side, Ref ref)
{
    std::vector<float> taps = zero_taps<float>(ntaps);
    const int M = (ntaps - 1) / 2;
    for (int m = -M; m <= M; ++m) {
        if (m == 0)
            taps[M] = static_cast<float>(centre(win[M]));
        else
            taps[m + M] = static_cast<float>(side(m) * win[m + M]);
    }

    double fmax = taps[M];
    for (int m = 1; m <= M; ++m) {
        float twice = 2 * taps[M + m];
        fmax += twice * ref(m);
    }
    const double scale = gain / fmax;
    for (float& t : taps)
        t = static_cast<float>(t * scale);
    check_finite(taps);
    return taps;
}

std::vector<float> low_pass_taps(double gain, double sampling_freq, double cutoff_freq, int ntaps,
                                 sx_firdes::win_type window, double beta)
{
    std::vector<float> win = sx_firdes::window(window, ntaps, beta);
    const double fwT0 = 2 * M_PI * cutoff_freq / sampling_freq;
    return windowed_sinc(
        gain, ntaps, win, [&](float w) { return fwT0 / M_PI * w; },
        [&](int m) { return std::sin(m * fwT0) / (m * M_PI); }, [](int) { return 1.0; });
}

std::vector<float> high_pass_taps(double gain, double sampling_freq, double cutoff_freq, int ntaps,
                                  sx_firdes::win_type window, double beta)
{
    std::vector<float> win = sx_firdes::window(window, ntaps, beta);
    const double fwT0 = 2 * M_PI * cutoff_freq / sampling_freq;
    return windowed_sinc(
        gain, ntaps, win, [&](float w) { return (1 - fwT0 / M_PI) * w; },
        [&](int m) { return -std::sin(m * fwT0) / (m * M_PI); },
        [](int m) { return std::cos(m * M_PI); });
}

std::vector<float> band_pass_taps(double gain, double sampling_freq, double fa, double fb,
                                  int ntaps, sx_firdes::win_type window, double beta)
{
    std::vector<float> win = sx_firdes::window(window, ntaps, beta);
    const double fwT0 = 2 * M_PI * fa / sampling_freq;
    const double fwT1 = 2 * M_PI * fb / sampling_freq;
    return windowed_sinc(
        gain, ntaps, win, [&](float w) { return (fwT1 - fwT0) / M_PI * w; },
        [&](int m) { return (std::sin(m * fwT1) - std::sin(m * fwT0)) / (m * M_PI); },
        [&](int m) { return std::cos(m * (fwT0 + fwT1) * 0.5); });
}

std::vector<float> band_reject_taps(double gain, double sampling_freq, double fa, double fb,
                                    int ntaps, sx_firdes::win_type window, double beta)
{
    std::vector<float> win = sx_firdes::window(window, ntaps, beta);
    const double fwT0 = 2 * M_PI * fa / sampling_freq;
    const double fwT1 = 2 * M_PI * fb / sampling_freq;
    return windowed_sinc(
        gain, ntaps, win, [&](float w) { return 1.0 + (fwT0 - fwT1) / M_PI * w; },
        [&](int m) { return (std::sin(m * fwT0) - std::sin(m * fwT1)) / (m * M_PI); },
        [](int) { return 1.0; });
}

// Shifts a real low pass to the centre of [fa, fb]; the phase is zero at the
// centre tap.
std::vector<sx_complex> shift_to_band(const std::vector<float>& lp, double sampling_freq, double fa,
                                      double fb)
{
    const int ntaps = static_cast<int>(lp.size());
    std::vector<sx_complex> taps(lp.size());
    const float freq = static_cast<float>(M_PI * (fa + fb) / sampling_freq);
    float phase = (ntaps & 1) ? -freq * (ntaps >> 1) : -freq / 2.0f * ntaps;
    for (int i = 0; i < ntaps; ++i) {
        taps[i] = sx_complex(static_cast<float>(lp[i] * std::cos(static_cast<double>(phase))),
                             static_cast<float>(lp[i] * std::sin(static_cast<double>(phase))));
        phase += freq;
    }
    check_finite(taps);
    return taps;
}

} // namespace

// ----------------------------------------------------------------------------
// Windows, estimates and checks

std::vector<float> sx_firdes::window(win_type type, int ntaps, double beta)
{
    if (!valid_window_type(type))
        throw std::out_of_range("sx_firdes:window: type out of range");
    if (ntaps == 1 && type != WIN_RECTANGULAR)
        throw std::out_of_range("sx_firdes:window: a tapered window needs at least 2 taps");

    switch (type) {
    case WIN_HAMMING:
        return cosine_window(ntaps, 0.54, 0.46, 0.0, 0.0);
    case WIN_HANN:
        return cosine_window(ntaps, 0.5, 0.5, 0.0, 0.0);
    case WIN_BLACKMAN:
        return cosine_window(ntaps, 0.42, 0.5, 0.08, 0.0);
    case WIN_BLACKMAN_HARRIS:
        return cosine_window(ntaps, 0.35875, 0.48829, 0.14128, 0.01168);
    case WIN_RECTANGULAR: {
        std::vector<float> w = zero_taps<float>(ntaps);
        for (float& x : w)
            x = 1.0f;
        return w;
    }
    case WIN_KAISER: {
        // Symmetric about (N-1)/2, 1 at the centre; mirrored like the others.
        // I0 is even, so the sign of beta does not matter; a non-finite beta
        // has no window.
        if (!std::isfinite(beta))
            throw std::out_of_range("sx_firdes: design gives non-finite taps");
        std::vector<float> w = zero_taps<float>(ntaps);
        const kaiser_shape shape(std::fabs(beta));
        const double half = (ntaps - 1) / 2.0;
        for (int n = 0; 2 * n < ntaps; ++n) {
            double r = (n - half) / half;
            double r2 = r * r;
            w[n] = w[ntaps - 1 - n] = static_cast<float>(shape(r2 < 1 ? r2 : 1.0));
        }
        return w;
    }
    }
    throw std::out_of_range("sx_firdes:window: type out of range");
}

namespace {

// The largest tap count an estimate may give (256 MiB of taps): far beyond
// any filter worth running, and still an int and an allocation that works.
const double max_estimated_taps = 1 << 26;

const char* const fs_text = "sx_firdes check failed: sampling_freq > 0";
const char* const width_text = "sx_firdes check failed: transition_width > 0";

// Written so that NaN fails every comparison, and infinities are refused.
bool positive_finite(double x)
{
    return x > 0 && std::isfinite(x);
}

// 0 < f <= sampling_freq / 2 (low and high pass, band pass and reject);
// with allow_negative, -sampling_freq / 2 <= f (complex band pass).
bool in_band(double f, double sampling_freq, bool allow_negative)
{
    const bool above = allow_negative ? f >= -sampling_freq / 2 : f > 0;
    return above && f <= sampling_freq / 2;
}

void check_rate_and_width(double sampling_freq, double transition_width)
{
    if (!positive_finite(sampling_freq))
        throw std::out_of_range(fs_text);
    if (!positive_finite(transition_width))
        throw std::out_of_range(width_text);
}

// The estimate n of a tap count, truncated and made odd; one that exceeds
// max_estimated_taps (a tiny width, a huge attenuation) is refused.
int odd_tap_count(double n)
{
    if (!(n <= max_estimated_taps))
        throw std::out_of_range("sx_firdes: design needs too many taps");
    int ntaps = static_cast<int>(n);
    if ((ntaps & 1) == 0)
        ntaps++;
    return ntaps;
}

void check_2f(double sampling_freq, double fa, double fb, double transition_width,
              bool allow_negative)
{
    if (!positive_finite(sampling_freq))
        throw std::out_of_range(fs_text);
    if (!in_band(fa, sampling_freq, allow_negative))
        throw std::out_of_range("sx_firdes check failed: 0 < fa <= sampling_freq / 2");
    if (!in_band(fb, sampling_freq, allow_negative))
        throw std::out_of_range("sx_firdes check failed: 0 < fb <= sampling_freq / 2");
    if (!(fa <= fb))
        throw std::out_of_range("sx_firdes check failed: fa <= fb");
    if (!positive_finite(transition_width))
        throw std::out_of_range(width_text);
}

} // namespace

int sx_firdes::compute_ntaps(double sampling_freq, double transition_width, win_type window_type,
                             double /*beta*/)
{
    check_rate_and_width(sampling_freq, transition_width);
    if (!valid_window_type(window_type))
        throw std::out_of_range("sx_firdes:window: type out of range");
    double a = width_factor[window_type];
    return odd_tap_count(a * sampling_freq / transition_width + 0.5);
}

int sx_firdes::compute_ntaps_windes(double sampling_freq, double transition_width,
                                    double attenuation_dB)
{
    check_rate_and_width(sampling_freq, transition_width);
    if (!(attenuation_dB >= 0))
        throw std::out_of_range("sx_firdes check failed: attenuation_dB >= 0");
    return odd_tap_count(attenuation_dB * sampling_freq / (22.0 * transition_width));
}

void sx_firdes::sanity_check_1f(double sampling_freq, double fa, double transition_width)
{
    if (!positive_finite(sampling_freq))
        throw std::out_of_range(fs_text);
    if (!in_band(fa, sampling_freq, false))
        throw std::out_of_range("sx_firdes check failed: 0 < fa <= sampling_freq / 2");
    if (!positive_finite(transition_width))
        throw std::out_of_range("sx_dirdes check failed: transition_width > 0");
}

void sx_firdes::sanity_check_2f(double sampling_freq, double fa, double fb, double transition_width)
{
    check_2f(sampling_freq, fa, fb, transition_width, false);
}

void sx_firdes::sanity_check_2f_c(double sampling_freq, double fa, double fb,
                                  double transition_width)
{
    check_2f(sampling_freq, fa, fb, transition_width, true);
}

// Polynomial approximations of Abramowitz and Stegun 9.8.1 and 9.8.2.
double sx_firdes::bessi0(double x)
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        double y = x / 3.75;
        y *= y;
        return 1.0 +
               y * (3.5156229 +
                    y * (3.0899424 +
                         y * (1.2067492 + y * (0.2659732 + y * (0.360768e-1 + y * 0.45813e-2)))));
    }
    const double y = 3.75 / ax;
    return (std::exp(ax) / std::sqrt(ax)) *
           (0.39894228 +
            y * (0.1328592e-1 +
                 y * (0.225319e-2 +
                      y * (-0.157565e-2 +
                           y * (0.916281e-2 + y * (-0.2057706e-1 +
                                                   y * (0.2635537e-1 + y * (-0.1647633e-1 +
                                                                            y * 0.392377e-2))))))));
}

// ----------------------------------------------------------------------------
// Windowed-sinc designs

std::vector<float> sx_firdes::low_pass(double gain, double sampling_freq, double cutoff_freq,
                                       double transition_width, win_type window, double beta)
{
    sanity_check_1f(sampling_freq, cutoff_freq, transition_width);
    int ntaps = compute_ntaps(sampling_freq, transition_width, window, beta);
    return low_pass_taps(gain, sampling_freq, cutoff_freq, ntaps, window, beta);
}

std::vector<float> sx_firdes::low_pass_2(double gain, double sampling_freq, double cutoff_freq,
                                         double transition_width, double attenuation_dB,
                                         win_type window, double beta)
{
    sanity_check_1f(sampling_freq, cutoff_freq, transition_width);
    int ntaps = compute_ntaps_windes(sampling_freq, transition_width, attenuation_dB);
    return low_pass_taps(gain, sampling_freq, cutoff_freq, ntaps, window, beta);
}

std::vector<float> sx_firdes::high_pass(double gain, double sampling_freq, double cutoff_freq,
                                        double transition_width, win_type window, double beta)
{
    sanity_check_1f(sampling_freq, cutoff_freq, transition_width);
    int ntaps = compute_ntaps(sampling_freq, transition_width, window, beta);
    return high_pass_taps(gain, sampling_freq, cutoff_freq, ntaps, window, beta);
}

std::vector<float> sx_firdes::high_pass_2(double gain, double sampling_freq, double cutoff_freq,
                                          double transition_width, double attenuation_dB,
                                          win_type window, double beta)
{
    sanity_check_1f(sampling_freq, cutoff_freq, transition_width);
    int ntaps = compute_ntaps_windes(sampling_freq, transition_width, attenuation_dB);
    return high_pass_taps(gain, sampling_freq, cutoff_freq, ntaps, window, beta);
}

std::vector<float> sx_firdes::band_pass(double gain, double sampling_freq, double low_cutoff_freq,
                                        double high_cutoff_freq, double transition_width,
                                        win_type window, double beta)
{
    sanity_check_2f(sampling_freq, low_cutoff_freq, high_cutoff_freq, transition_width);
    int ntaps = compute_ntaps(sampling_freq, transition_width, window, beta);
    return band_pass_taps(gain, sampling_freq, low_cutoff_freq, high_cutoff_freq, ntaps, window,
                          beta);
}

std::vector<float> sx_firdes::band_pass_2(double gain, double sampling_freq, double low_cutoff_freq,
                                          double high_cutoff_freq, double transition_width,
                                          double attenuation_dB, win_type window, double beta)
{
    sanity_check_2f(sampling_freq, low_cutoff_freq, high_cutoff_freq, transition_width);
    int ntaps = compute_ntaps_windes(sampling_freq, transition_width, attenuation_dB);
    return band_pass_taps(gain, sampling_freq, low_cutoff_freq, high_cutoff_freq, ntaps, window,
                          beta);
}

std::vector<float> sx_firdes::band_reject(double gain, double sampling_freq, double low_cutoff_freq,
                                          double high_cutoff_freq, double transition_width,
                                          win_type window, double beta)
{
    sanity_check_2f(sampling_freq, low_cutoff_freq, high_cutoff_freq, transition_width);
    int ntaps = compute_ntaps(sampling_freq, transition_width, window, beta);
    return band_reject_taps(gain, sampling_freq, low_cutoff_freq, high_cutoff_freq, ntaps, window,
                            beta);
}

std::vector<float> sx_firdes::band_reject_2(double gain, double sampling_freq,
                                            double low_cutoff_freq, double high_cutoff_freq,
                                            double transition_width, double attenuation_dB,
                                            win_type window, double beta)
{
    sanity_check_2f(sampling_freq, low_cutoff_freq, high_cutoff_freq, transition_width);
    int ntaps = compute_ntaps_windes(sampling_freq, transition_width, attenuation_dB);
    return band_reject_taps(gain, sampling_freq, low_cutoff_freq, high_cutoff_freq, ntaps, window,
                            beta);
}

std::vector<sx_complex> sx_firdes::complex_band_pass(double gain, double sampling_freq,
                                                     double low_cutoff_freq,
                                                     double high_cutoff_freq,
                                                     double transition_width, win_type window,
                                                     double beta)
{
    sanity_check_2f_c(sampling_freq, low_cutoff_freq, high_cutoff_freq, transition_width);
    std::vector<float> lp = low_pass(gain, sampling_freq, (high_cutoff_freq - low_cutoff_freq) / 2,
                                     transition_width, window, beta);
    return shift_to_band(lp, sampling_freq, low_cutoff_freq, high_cutoff_freq);
}

std::vector<sx_complex>
sx_firdes::complex_band_pass_2(double gain, double sampling_freq, double low_cutoff_freq,
                               double high_cutoff_freq, double transition_width,
                               double attenuation_dB, win_type window, double beta)
{
    sanity_check_2f_c(sampling_freq, low_cutoff_freq, high_cutoff_freq, transition_width);
    std::vector<float> lp =
        low_pass_2(gain, sampling_freq, (high_cutoff_freq - low_cutoff_freq) / 2, transition_width,
                   attenuation_dB, window, beta);
    return shift_to_band(lp, sampling_freq, low_cutoff_freq, high_cutoff_freq);
}

// ----------------------------------------------------------------------------
// Hilbert, Gaussian and root-raised-cosine

std::vector<float> sx_firdes::hilbert(unsigned int ntaps, win_type windowtype, double beta)
{
    if (!(ntaps & 1))
        throw std::out_of_range("Hilbert:  Must have odd number of taps");

    std::vector<float> taps(ntaps);
    std::vector<float> w = window(windowtype, static_cast<int>(ntaps), beta);
    const unsigned int h = (ntaps - 1) / 2;
    float gain = 0;
    for (unsigned int i = 1; i <= h; ++i) {
        if (i & 1) {
            float x = 1.0f / static_cast<float>(i);
            taps[h + i] = x * w[h + i];
            taps[h - i] = -x * w[h - i];
            gain = taps[h + i] - gain;
        } else {
            taps[h + i] = taps[h - i] = 0;
        }
    }
    // Unity gain at a quarter of the sampling frequency.
    const float divisor = 2.0f * std::fabs(gain);
    for (float& t : taps)
        t /= divisor;
    check_finite(taps);
    return taps;
}

std::vector<float> sx_firdes::gaussian(double gain, double spb, double bt, int ntaps)
{
    std::vector<float> taps = zero_taps<float>(ntaps);
    const double dt = 1.0 / spb;
    // 0.8325546111576977 = sqrt(ln 2)
    const double s = 1.0 / (0.8325546111576977 / (2.0 * M_PI * bt));
    const double centre = (ntaps - 1) / 2.0;
    double scale = 0;
    for (int i = 0; i < ntaps; ++i) {
        const double x = s * dt * (i - centre);
        taps[i] = static_cast<float>(std::exp(-0.5 * x * x));
        scale += taps[i];
    }
    for (float& t : taps)
        t = static_cast<float>(t / scale * gain);
    check_finite(taps);
    return taps;
}

std::vector<float> sx_firdes::root_raised_cosine(double gain, double sampling_freq,
                                                 double symbol_rate, double alpha, int ntaps)
{
    ntaps |= 1;
    std::vector<float> taps = zero_taps<float>(ntaps);
    const double spb = sampling_freq / symbol_rate;
    double scale = 0;
    for (int i = 0; i < ntaps; ++i) {
        const double x = i - ntaps / 2;
        const double x1 = M_PI * x / spb;
        const double x2 = 4 * alpha * x / spb;
        const double x3 = x2 * x2 - 1;
        double h;
        if (i == ntaps / 2) {
            h = 1.0 - alpha + 4.0 * alpha / M_PI;
        } else if (std::fabs(x3) >= 1e-6) {
            // (sin(π u (1-a)) + 4 a u cos(π u (1+a))) / (π u (1 - (4 a u)^2)), u = x / spb
            h = (std::sin((1 - alpha) * x1) + x2 * std::cos((1 + alpha) * x1)) / (x1 * -x3);
        } else {
            // The limit at u = ±1 / (4 a).
            const double q = M_PI / (4.0 * alpha);
            h = alpha / std::sqrt(2.0) *
                ((1 + 2 / M_PI) * std::sin(q) + (1 - 2 / M_PI) * std::cos(q));
        }
        taps[i] = static_cast<float>(h);
        scale += taps[i];
    }
    for (float& t : taps)
        t = static_cast<float>(t * gain / scale);
    check_finite(taps);
    return taps;
}
