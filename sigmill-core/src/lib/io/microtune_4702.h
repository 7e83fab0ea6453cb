#pragma once
// The Microtune 4702 tuner module (IF 36 MHz, 12.5 kHz steps).

#include <i2c.h>
#include <microtune_xxxx.h>

class microtune_4702 : public microtune_xxxx {
  public:
    microtune_4702(i2c_sptr i2c, int i2c_addr = 0x60);
    using microtune_xxxx::set_RF_freq;
    // Truncates to the step below; prints the tuning on the standard output.
    bool set_RF_freq(double target_freq, double* actual_freq) override;
    bool pll_locked_p() override { return true; }
    double get_output_freq() override { return 36000000.0; }

  private:
    i2c_sptr d_i2c;
    int d_i2c_addr;
    int d_reference_divider;
    bool d_fast_tuning_p;
};
