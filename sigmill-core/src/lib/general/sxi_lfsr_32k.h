#pragma once
// The 15-bit register of the 32k test pattern.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>

// Runs the maximal-length sequence of x^15 + x + 1 from all ones, with a 0
// inserted after every 32767 bits, so that the bit stream repeats every
// 32768 bits.
class sxi_lfsr_32k {
  public:
    sxi_lfsr_32k() : d_lfsr(0x7fff), d_count(0) {}

    int step()
    {
        if (d_count == 32767) {
            d_count = 0;
            return 0;
        }
        d_count++;
        const unsigned bit = (d_lfsr ^ (d_lfsr >> 1)) & 1;
        d_lfsr = (d_lfsr >> 1) | (bit << 14);
        return int(d_lfsr & 1);
    }

    // Sixteen bits, the first drawn in bit 0.
    uint16_t step16()
    {
        unsigned v = 0;
        for (int i = 0; i < 16; i++) {
            v >>= 1;
            if (step())
                v |= 0x8000;
        }
        return uint16_t(v);
    }

  private:
    unsigned d_lfsr;
    unsigned d_count;
};
