/*
 * Turns a target frequency into a divisor and sends it to the tuner as four bytes: two of divisor,
 * one of control and one chosen by frequency band. The constructor's divider of 320 gives steps of
 * 12500 Hz.
 */
#include "microtune_4702.h"

#include <cmath>
#include <cstdio>

namespace {

// Reference divider to its code in the control byte; -1 when not listed.
int divider_code(int divider)
{
    static const int dividers[16] = {2,  4, 8,  16, 32, 64, 128, 256,
                                     24, 5, 10, 20, 40, 80, 160, 320};
    for (int i = 0; i < 16; i++)
        if (dividers[i] == divider)
            return i;
    return -1;
}

} // namespace

microtune_4702::microtune_4702(i2c_sptr i2c, int i2c_addr)
    : d_i2c(std::move(i2c)), d_i2c_addr(i2c_addr), d_reference_divider(320), d_fast_tuning_p(false)
{
}

bool microtune_4702::set_RF_freq(double target_freq, double* actual_freq)
{
    const double first_if = 36000000.0;
    // For 100 MHz the divisor is 136000000 / 12500 = 10880, sent as 2A 80 8F 8E; 100.01 MHz gives
    // 10880.8, which truncates to the same tuning.
    const double step = 4000000.0 / d_reference_divider;
    // In double first: a divisor beyond int would make the conversion undefined.
    const double divisor = std::trunc((target_freq + first_if) / step);
    if (actual_freq)
        *actual_freq = divisor * step - first_if;
    // The negated form also refuses NaN. The upper bound, 131071, is the largest divisor that fits
    // the 17 bits packed below.
    if (!(divisor >= 0 && divisor <= double((1 << 17) - 1)))
        return false;
    const int d = int(divisor);

    unsigned char buf[4];
    buf[0] = (d >> 8) & 0x7f;
    buf[1] = d & 0xff;
    // Bits 15 and 16 of the divisor land in bits 5 and 6 here; the low four bits hold the
    // divider's table index, 15 for 320.
    buf[2] =
        static_cast<unsigned char>(0x80 | ((d >> 10) & 0x60) | divider_code(d_reference_divider) |
                                   (d_fast_tuning_p ? 0x10 : 0));
    if (target_freq < 174000000.0)
        buf[3] = 0x8E;
    else if (target_freq < 390000000.0)
        buf[3] = 0x45;
    else if (target_freq < 470000000.0)
        buf[3] = 0x85;
    else if (target_freq < 750000000.0)
        buf[3] = 0x83;
    else
        buf[3] = 0xC3;

    printf("%x\n", 0x60);
    printf("set_RF_freq: target: %g MHz actual: %g MHz %02x %02x %02x %02x\n", target_freq / 1e6,
           (divisor * step - first_if) / 1e6, buf[0], buf[1], buf[2], buf[3]);
    fflush(stdout); // the lines come before the bus traffic
    return d_i2c->write(d_i2c_addr, buf, 4);
}
