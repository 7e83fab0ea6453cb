/*
 * Measures the distance of the newest bits from PN511 by XOR and population count against a
 * reference loaded once by the constructor.
 */
#include "atsci_sliding_correlator.h"

#include <atsc_pnXXX.h>

void atsci_sliding_correlator::shift_reg::reset()
{
    for (auto& w : d)
        w = 0;
}

void atsci_sliding_correlator::shift_reg::shift_in(int bit)
{
    // Goes from the last word down, so that each takes its predecessor's bit 0 before that word is
    // shifted.
    for (int i = 15; i > 0; i--)
        d[i] = (d[i] >> 1) | ((d[i - 1] & 1u) << 31);
    d[0] = (d[0] >> 1) | (static_cast<uint32_t>(bit & 1) << 31);
}

atsci_sliding_correlator::atsci_sliding_correlator()
{
    ref.reset();
    input.reset();
    mask.reset();
    // 511 shifts leave bit 0 of mask.d[15] clear, so the oldest of the 512 bits does not count.
    for (int i = 0; i < 511; i++) {
        ref.shift_in(atsc_pn511[i]);
        mask.shift_in(1);
    }
}

int atsci_sliding_correlator::input_bit(int bit)
{
    input.shift_in(bit);
    int count = 0;
    for (int i = 0; i < 16; i++)
        count += __builtin_popcount((ref.d[i] ^ input.d[i]) & mask.d[i]);
    return count;
}
