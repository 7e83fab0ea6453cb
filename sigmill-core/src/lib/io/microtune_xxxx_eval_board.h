#pragma once
// A Microtune evaluation board on a parallel port.

#include <i2c.h>
#include <microtune_xxxx.h>
#include <ppio.h>

// The port, a bit-banged I2C master on it and the board's tuner; the RF and
// IF gain-control voltages come from an I2C converter at address 0x2C.
class microtune_xxxx_eval_board {
  public:
    explicit microtune_xxxx_eval_board(int which_pp = 0);
    virtual ~microtune_xxxx_eval_board();

    // Status bits 5 and 4 read 1 and 0.
    bool board_present_p();

    bool write_dac(int which, int value);
    bool write_both_dacs(int value0, int value1);
    // Volts to the converter's code (51.2 a volt, 0 to 255).
    bool set_RF_AGC_voltage(float volts);
    bool set_IF_AGC_voltage(float volts);

    bool set_RF_freq(double target_freq, double* actual_freq);
    double set_RF_freq(double target_freq);
    bool pll_locked_p();
    double get_output_freq();

    // value 0 to 1000 along the board's gain curve.
    virtual bool set_AGC(float value) = 0;

  protected:
    // RF from rf_low rising by rf_slope a unit to 4 V at 667, then IF from
    // 2 V rising to 4 V at 1000; the result is that of the IF write.
    bool set_agc_curve(float value, float rf_low, float rf_slope);

    ppio_sptr d_ppio;
    i2c_sptr d_i2c;
    microtune_xxxx_sptr d_tuner;
};
