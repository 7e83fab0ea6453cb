#pragma once
// Window-method FIR filter design: windows, tap-count estimates, argument
// checks and the windowed-sinc, Hilbert, Gaussian and root-raised-cosine
// designs. All members are static; the class holds no state.
//
// Frequencies are in the caller's unit together with the sampling frequency.
// Arithmetic is done in double precision and each tap is rounded to float
// when stored. Invalid arguments, and designs whose taps would not be finite,
// raise std::out_of_range.

#include <sx_types.h>

#include <vector>

class sx_firdes {
  public:
    enum win_type {
        WIN_HAMMING = 0,         // -53 dB side lobes
        WIN_HANN = 1,            // -44 dB
        WIN_BLACKMAN = 2,        // -74 dB
        WIN_RECTANGULAR = 3,     // -21 dB
        WIN_KAISER = 4,          // side lobes set by beta
        WIN_BLACKMAN_HARRIS = 5, // -92 dB
    };

    sx_firdes() = delete;

    // Low pass: unity (times gain) at 0 Hz, cutoff at cutoff_freq.
    // `gain`: the pass-band gain (linear); `sampling_freq`: the sampling
    // frequency (Hz, or any unit the other frequencies share);
    // `cutoff_freq`: the cutoff, in (0, sampling_freq / 2];
    // `transition_width`: the width of the transition band, which sets the
    // tap count (compute_ntaps); `window`: the window type; `beta`: the
    // Kaiser window's beta (used by WIN_KAISER only).
    static std::vector<float> low_pass(double gain, double sampling_freq, double cutoff_freq,
                                       double transition_width, win_type window, double beta);

    // Low pass with the number of taps estimated from the attenuation in dB:
    // `gain`, `sampling_freq`, `cutoff_freq`, `transition_width`, `window`
    // and `beta` as for low_pass; `attenuation_dB`: the stop-band
    // attenuation in dB (>= 0) that sets the tap count (compute_ntaps_windes).
    static std::vector<float> low_pass_2(double gain, double sampling_freq, double cutoff_freq,
                                         double transition_width, double attenuation_dB,
                                         win_type window, double beta);

    // High pass: unity (times `gain`) at half the sampling frequency, cutoff
    // at `cutoff_freq`; `sampling_freq`, `transition_width`, `window` and
    // `beta` as for low_pass.
    static std::vector<float> high_pass(double gain, double sampling_freq, double cutoff_freq,
                                        double transition_width, win_type window, double beta);

    // High pass as high_pass (`gain`, `sampling_freq`, `cutoff_freq`,
    // `transition_width`, `window`, `beta`), the tap count estimated from
    // the stop-band attenuation `attenuation_dB` in dB.
    static std::vector<float> high_pass_2(double gain, double sampling_freq, double cutoff_freq,
                                          double transition_width, double attenuation_dB,
                                          win_type window, double beta);

    // Band pass between `low_cutoff_freq` and `high_cutoff_freq` (both in
    // (0, sampling_freq / 2], the low one first): unity (times `gain`) at
    // the band centre; `sampling_freq`, `transition_width`, `window` and
    // `beta` as for low_pass.
    static std::vector<float> band_pass(double gain, double sampling_freq, double low_cutoff_freq,
                                        double high_cutoff_freq, double transition_width,
                                        win_type window, double beta);

    // Band pass as band_pass (`gain`, `sampling_freq`, `low_cutoff_freq`,
    // `high_cutoff_freq`, `transition_width`, `window`, `beta`), the tap
    // count estimated from the stop-band attenuation `attenuation_dB` in dB.
    static std::vector<float> band_pass_2(double gain, double sampling_freq, double low_cutoff_freq,
                                          double high_cutoff_freq, double transition_width,
                                          double attenuation_dB, win_type window, double beta);

    // Complex band pass from `low_cutoff_freq` to `high_cutoff_freq`: the
    // low pass of half the bandwidth shifted to the band centre; the cutoffs
    // may be negative (down to -sampling_freq / 2). `gain`,
    // `sampling_freq`, `transition_width`, `window` and `beta` as for
    // low_pass.
    static std::vector<sx_complex> complex_band_pass(double gain, double sampling_freq,
                                                     double low_cutoff_freq,
                                                     double high_cutoff_freq,
                                                     double transition_width, win_type window,
                                                     double beta);

    // Complex band pass as complex_band_pass (`gain`, `sampling_freq`,
    // `low_cutoff_freq`, `high_cutoff_freq`, `transition_width`, `window`,
    // `beta`), the tap count estimated from the stop-band attenuation
    // `attenuation_dB` in dB.
    static std::vector<sx_complex>
    complex_band_pass_2(double gain, double sampling_freq, double low_cutoff_freq,
                        double high_cutoff_freq, double transition_width, double attenuation_dB,
                        win_type window, double beta);

    // Band reject between the two cutoffs `low_cutoff_freq` and
    // `high_cutoff_freq`: unity (times `gain`) at 0 Hz; `sampling_freq`,
    // `transition_width`, `window` and `beta` as for low_pass.
    static std::vector<float> band_reject(double gain, double sampling_freq, double low_cutoff_freq,
                                          double high_cutoff_freq, double transition_width,
                                          win_type window, double beta);

    // Band reject as band_reject (`gain`, `sampling_freq`,
    // `low_cutoff_freq`, `high_cutoff_freq`, `transition_width`, `window`,
    // `beta`), the tap count estimated from the stop-band attenuation
    // `attenuation_dB` in dB.
    static std::vector<float> band_reject_2(double gain, double sampling_freq,
                                            double low_cutoff_freq, double high_cutoff_freq,
                                            double transition_width, double attenuation_dB,
                                            win_type window, double beta);

    // Windowed Hilbert transformer of `ntaps` taps (an odd number), unity
    // gain at a quarter of the sampling frequency, with the window
    // `windowtype` (and its `beta`, for WIN_KAISER).
    static std::vector<float> hilbert(unsigned int ntaps, win_type windowtype, double beta);

    // Gaussian pulse of `ntaps` taps centred on (ntaps - 1) / 2, summing to
    // `gain`, at `spb` samples per symbol with bandwidth-time product `bt`.
    static std::vector<float> gaussian(double gain, double spb, double bt, int ntaps);

    // Root-raised-cosine pulse of `ntaps` taps (an even count is raised by
    // one) for symbols at `symbol_rate` sampled at `sampling_freq` (the same
    // unit), with roll-off factor `alpha` (0 to 1). The taps sum to `gain`.
    static std::vector<float> root_raised_cosine(double gain, double sampling_freq,
                                                 double symbol_rate, double alpha, int ntaps);

    // The symmetric window of kind `type` and `ntaps` coefficients;
    // beta is used by WIN_KAISER, which takes any finite `beta` (its sign
    // does not matter).
    static std::vector<float> window(win_type type, int ntaps, double beta);

    // Modified Bessel function of the first kind, order zero, at `x`.
    static double bessi0(double x);

    // Odd number of taps for a window-method design at `sampling_freq` of
    // the transition width `transition_width` with the window `window_type`
    // (about the window's width factor times sampling_freq /
    // transition_width; `beta` is not used).
    // The estimates refuse what the designs refuse (a sampling frequency or
    // width that is not positive and finite, a negative or NaN attenuation)
    // and counts above 2^26 taps, with std::out_of_range.
    static int compute_ntaps(double sampling_freq, double transition_width, win_type window_type,
                             double beta);

    // Odd number of taps for a design at `sampling_freq` of the transition
    // width `transition_width` reaching `attenuation_dB` dB of stop-band
    // attenuation: attenuation_dB * sampling_freq / (22 transition_width).
    static int compute_ntaps_windes(double sampling_freq, double transition_width,
                                    double attenuation_dB);

    // Refuses with std::out_of_range a `sampling_freq` or `transition_width`
    // that is not positive and finite, and a cutoff `fa` outside
    // (0, sampling_freq / 2].
    static void sanity_check_1f(double sampling_freq, double fa, double transition_width);
    // As sanity_check_1f for `sampling_freq`, `transition_width` and both
    // cutoffs `fa` and `fb`, which must also satisfy fa <= fb.
    static void sanity_check_2f(double sampling_freq, double fa, double fb,
                                double transition_width);
    // As sanity_check_2f (`sampling_freq`, `fa`, `fb`, `transition_width`),
    // the cutoffs allowed down to -sampling_freq / 2.
    static void sanity_check_2f_c(double sampling_freq, double fa, double fb,
                                  double transition_width);
};
