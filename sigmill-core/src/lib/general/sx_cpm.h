#pragma once
// Frequency pulses of continuous-phase modulation.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <vector>

// Tap generators of the standard CPM frequency pulses over L symbols of
// samples_per_symbol samples. All but the Gaussian sum to 1.
class sx_cpm {
  public:
    enum cpm_type {
        CPM_RAISED_COSINE = 0,
        CPM_SPECTRAL_RAISED_COSINE = 1,
        CPM_RECTANGULAR = 2,
        CPM_TAMED_FM = 3,
        CPM_GAUSSIAN = 4
    };

    // L * samples_per_symbol taps of the pulse of type (beta is the roll-off
    // of the spectral raised cosine and the bandwidth-time product of the
    // Gaussian); any type from 5 on gives a rectangle over one symbol.
    static std::vector<float> phase_response(cpm_type type, unsigned samples_per_symbol, unsigned L,
                                             double beta);
};

std::vector<float> generate_cpm_lrc_taps(unsigned samples_per_symbol, unsigned L);
std::vector<float> generate_cpm_lsrc_taps(unsigned samples_per_symbol, unsigned L, double beta);
std::vector<float> generate_cpm_lrec_taps(unsigned samples_per_symbol, unsigned L);
std::vector<float> generate_cpm_tfm_taps(unsigned samples_per_symbol, unsigned L);
std::vector<float> generate_cpm_gaussian_taps(unsigned samples_per_symbol, unsigned L, double bt);

// The tamed-FM base pulse at time t for a symbol time T.
double tfm_g0(double t, double T);
