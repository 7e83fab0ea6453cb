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
    static std::vector<float> low_pass(double gain, double sampling_freq, double cutoff_freq,
                                       double transition_width, win_type window, double beta);

    // Low pass with the number of taps estimated from the attenuation in dB.
    static std::vector<float> low_pass_2(double gain, double sampling_freq, double cutoff_freq,
                                         double transition_width, double attenuation_dB,
                                         win_type window, double beta);

    // High pass: unity (times gain) at half the sampling frequency.
    static std::vector<float> high_pass(double gain, double sampling_freq, double cutoff_freq,
                                        double transition_width, win_type window, double beta);

    static std::vector<float> high_pass_2(double gain, double sampling_freq, double cutoff_freq,
                                          double transition_width, double attenuation_dB,
                                          win_type window, double beta);

    // Band pass between low_cutoff_freq and high_cutoff_freq: unity (times
    // gain) at the band centre.
    static std::vector<float> band_pass(double gain, double sampling_freq, double low_cutoff_freq,
                                        double high_cutoff_freq, double transition_width,
                                        win_type window, double beta);

    static std::vector<float> band_pass_2(double gain, double sampling_freq, double low_cutoff_freq,
                                          double high_cutoff_freq, double transition_width,
                                          double attenuation_dB, win_type window, double beta);

    // Complex band pass: the low pass of half the bandwidth shifted to the
    // band centre; the cutoffs may be negative.
    static std::vector<sx_complex> complex_band_pass(double gain, double sampling_freq,
                                                     double low_cutoff_freq,
                                                     double high_cutoff_freq,
                                                     double transition_width, win_type window,
                                                     double beta);

    static std::vector<sx_complex>
    complex_band_pass_2(double gain, double sampling_freq, double low_cutoff_freq,
                        double high_cutoff_freq, double transition_width, double attenuation_dB,
                        win_type window, double beta);

    // Band reject between the two cutoffs: unity (times gain) at 0 Hz.
    static std::vector<float> band_reject(double gain, double sampling_freq, double low_cutoff_freq,
                                          double high_cutoff_freq, double transition_width,
                                          win_type window, double beta);

    static std::vector<float> band_reject_2(double gain, double sampling_freq,
                                            double low_cutoff_freq, double high_cutoff_freq,
                                            double transition_width, double attenuation_dB,
                                            win_type window, double beta);

    // Windowed Hilbert transformer of an odd number of taps, unity gain at a
    // quarter of the sampling frequency.
    static std::vector<float> hilbert(unsigned int ntaps, win_type windowtype, double beta);

    // Gaussian pulse of ntaps taps centred on (ntaps - 1) / 2, summing to gain.
    static std::vector<float> gaussian(double gain, double spb, double bt, int ntaps);

    // Root-raised-cosine pulse; an even ntaps is raised by one. The taps sum
    // to gain.
    static std::vector<float> root_raised_cosine(double gain, double sampling_freq,
                                                 double symbol_rate, double alpha, int ntaps);

    // The symmetric window of ntaps coefficients; beta is used by WIN_KAISER,
    // which takes any finite beta (its sign does not matter).
    static std::vector<float> window(win_type type, int ntaps, double beta);

    // Modified Bessel function of the first kind, order zero.
    static double bessi0(double x);

    // Odd number of taps for a window-method design of this transition width.
    // The estimates refuse what the designs refuse (a sampling frequency or
    // width that is not positive and finite, a negative or NaN attenuation)
    // and counts above 2^26 taps, with std::out_of_range.
    static int compute_ntaps(double sampling_freq, double transition_width, win_type window_type,
                             double beta);

    // Odd number of taps for a design reaching attenuation_dB.
    static int compute_ntaps_windes(double sampling_freq, double transition_width,
                                    double attenuation_dB);

    static void sanity_check_1f(double sampling_freq, double fa, double transition_width);
    static void sanity_check_2f(double sampling_freq, double fa, double fb,
                                double transition_width);
    static void sanity_check_2f_c(double sampling_freq, double fa, double fb,
                                  double transition_width);
};
