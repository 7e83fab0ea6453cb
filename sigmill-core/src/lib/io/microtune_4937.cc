/*
 * Turns a target frequency into a divisor and sends it with a control byte and a band byte in one
 * I2C write. With the divider at 640, r is 6250 Hz and a step is 50 kHz.
 */
#include "microtune_4937.h"

#include <cmath>

microtune_4937::microtune_4937(i2c_sptr i2c, int i2c_addr)
    : d_i2c(std::move(i2c)), d_i2c_addr(i2c_addr), d_reference_divider(640), d_fast_tuning_p(false)
{
}

bool microtune_4937::set_RF_freq(double target_freq, double* actual_freq)
{
    const double first_if = 43750000.0;
    const double r = 4000000.0 / d_reference_divider;
    const double step = 8 * r;
    // In double first: a divisor beyond int would make the conversion undefined.
    const double divisor = std::trunc((target_freq + first_if + 4 * r) / step);
    if (actual_freq)
        *actual_freq = step * divisor - first_if;
    // Refuses NaN as well, and keeps the divisor within 15 bits.
    if (!(divisor >= 0 && divisor <= 32767))
        return false;
    const int d = int(divisor);

    unsigned char buf[4];
    buf[0] = (d >> 8) & 0xff;
    buf[1] = d & 0xff;
    unsigned char control = 0x88;
    if (d_reference_divider == 1024)
        control = 0x8A;
    else if (d_reference_divider == 512)
        control = 0x8E;
    if (d_fast_tuning_p)
        control |= 0x40;
    buf[2] = control;
    if (target_freq < 158000000.0)
        buf[3] = 0xA8;
    else if (target_freq < 464000000.0)
        buf[3] = 0x98;
    else
        buf[3] = 0x38;
    return d_i2c->write(d_i2c_addr, buf, 4);
}
