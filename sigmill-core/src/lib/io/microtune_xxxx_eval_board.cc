/*
 * Runs an evaluation board through one parallel port: the I2C master is built on the port, and
 * both the tuner and the gain converter are reached over that bus. Gain settings go from a curve
 * to volts, then to a converter code and a two-byte write. Tuning calls are passed to d_tuner,
 * which a derived constructor must set first.
 */
#include "microtune_xxxx_eval_board.h"

#include <i2c_bbio_pp.h>
#include <i2c_bitbang.h>
#include <scoped_claim.h>

#include <algorithm>
#include <cmath>

namespace {

const int AGC_DAC_I2C_ADDR = 0x2C;

int volts_to_code(float volts)
{
    // Rounded, then clipped to a byte: 4 V is 204.8 and becomes 205, while 5 V is 256 and becomes
    // 255.
    long code = lrint(double(volts) * 51.2);
    return int(std::min(255L, std::max(0L, code)));
}

} // namespace

bool microtune_xxxx_eval_board::set_agc_curve(float v, float rf_low, float rf_slope)
{
    float rf, ifv;
    if (v < 0) {
        rf = rf_low;
        ifv = 2.0f;
    } else if (v < 667) {
        // With rf_low 1.0 and the slope 0.0044977511, v = 500 gives about 3.25 V; the slope has to
        // bring RF to 4 V at 667 or the curve jumps there.
        rf = rf_low + v * rf_slope;
        ifv = 2.0f;
    } else if (v <= 1000) {
        rf = 4.0f;
        // The slope is 2 V over 333 units, so v = 900 gives about 3.4 V.
        ifv = 2.0f + (v - 667) * 0.006006006f;
    } else {
        rf = 4.0f;
        ifv = 4.0f;
    }
    set_RF_AGC_voltage(rf);
    return set_IF_AGC_voltage(ifv);
}

microtune_xxxx_eval_board::microtune_xxxx_eval_board(int which_pp)
    : d_ppio(make_ppio(which_pp)), d_i2c(make_i2c_bitbang(make_i2c_bbio_pp(d_ppio)))
{
}

microtune_xxxx_eval_board::~microtune_xxxx_eval_board() = default;

bool microtune_xxxx_eval_board::board_present_p()
{
    int status;
    {
        // The inner block ends the claim as soon as the status is read.
        scoped_claim<ppio> claim(*d_ppio);
        status = d_ppio->read_status();
    }
    // A status of 0x6F passes; 0x7F fails because bit 4 is set.
    return (status & 0x30) == 0x20;
}

bool microtune_xxxx_eval_board::write_dac(int which, int value)
{
    // The low bit of which picks the output, so 2 selects output 0.
    unsigned char cmd[2] = {static_cast<unsigned char>(which & 1),
                            static_cast<unsigned char>(value)};
    return d_i2c->write(AGC_DAC_I2C_ADDR, cmd, 2);
}

bool microtune_xxxx_eval_board::write_both_dacs(int value0, int value1)
{
    // Two output and value pairs travel in one transaction, under a single claim of the port.
    unsigned char cmd[4] = {0, static_cast<unsigned char>(value0), 1,
                            static_cast<unsigned char>(value1)};
    return d_i2c->write(AGC_DAC_I2C_ADDR, cmd, 4);
}

bool microtune_xxxx_eval_board::set_RF_AGC_voltage(float volts)
{
    return write_dac(0, volts_to_code(volts));
}

bool microtune_xxxx_eval_board::set_IF_AGC_voltage(float volts)
{
    return write_dac(1, volts_to_code(volts));
}

bool microtune_xxxx_eval_board::set_RF_freq(double target_freq, double* actual_freq)
{
    return d_tuner->set_RF_freq(target_freq, actual_freq);
}

double microtune_xxxx_eval_board::set_RF_freq(double target_freq)
{
    return d_tuner->set_RF_freq(target_freq);
}

bool microtune_xxxx_eval_board::pll_locked_p()
{
    return d_tuner->pll_locked_p();
}

double microtune_xxxx_eval_board::get_output_freq()
{
    return d_tuner->get_output_freq();
}
