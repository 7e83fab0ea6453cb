/*
 * Drives four latches from one byte of data lines by setting the byte, then pulsing one control
 * line low, all under one claim.
 */
#include "sdr_1000_base.h"

#include <scoped_claim.h>

sdr_1000_base::sdr_1000_base(int which_pp) : d_ppio(make_ppio(which_pp)), d_shadow{0, 0, 0, 0}
{
    reset();
}

void sdr_1000_base::write_latch(int which, int value, int mask)
{
    if (which < 0 || which > 3)
        return;
    scoped_claim<ppio> claim(*d_ppio);
    d_shadow[which] = (d_shadow[which] & ~mask) | (value & mask);
    d_ppio->write_data(static_cast<unsigned char>(d_shadow[which] & 0xFF));
    // For latch 2 this is 0x0F & ~0x04 = 0x0B; the write after it raises the line again.
    d_ppio->write_control(static_cast<unsigned char>(0x0F & ~(1 << which)));
    d_ppio->write_control(0x0F);
}

void sdr_1000_base::reset()
{
    {
        // Scoped to end before the write_latch() calls, which each make their own claim.
        scoped_claim<ppio> claim(*d_ppio);
        d_ppio->write_control(0x0F);
    }
    write_latch(0, 0x00, 0xFF);
    write_latch(1, 0x00, 0xFF);
    write_latch(2, 0x80, 0xFF);
    write_latch(3, 0x00, 0xFF);
}
