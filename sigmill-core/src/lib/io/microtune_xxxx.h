#pragma once
// A Microtune tuner module.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <memory>

class microtune_xxxx;
typedef std::shared_ptr<microtune_xxxx> microtune_xxxx_sptr;

class microtune_xxxx {
  public:
    virtual ~microtune_xxxx();

    // Tunes to target_freq (Hz) and stores the frequency really tuned in
    // *actual_freq (unless null, also when out of range); false when the
    // synthesiser cannot reach the target or the module does not answer.
    virtual bool set_RF_freq(double target_freq, double* actual_freq) = 0;
    // The frequency really tuned, or 0.0 on failure.
    double set_RF_freq(double target_freq);

    virtual bool pll_locked_p() = 0;
    // The intermediate frequency delivered (Hz).
    virtual double get_output_freq() = 0;
};
