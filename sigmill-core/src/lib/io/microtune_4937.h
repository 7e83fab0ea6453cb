#pragma once
// The Microtune 4937 tuner module (IF 5.75 MHz, 50 kHz steps).

#include <i2c.h>
#include <microtune_xxxx.h>

class microtune_4937 : public microtune_xxxx {
  public:
    microtune_4937(i2c_sptr i2c, int i2c_addr = 0x61);
    using microtune_xxxx::set_RF_freq;
    // Rounds to the nearest step.
    bool set_RF_freq(double target_freq, double* actual_freq) override;
    bool pll_locked_p() override { return true; }
    double get_output_freq() override { return 5750000.0; }

  private:
    i2c_sptr d_i2c;
    int d_i2c_addr;
    int d_reference_divider;
    bool d_fast_tuning_p;
};
