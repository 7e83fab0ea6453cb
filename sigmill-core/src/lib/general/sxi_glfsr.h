#pragma once
// Galois linear feedback shift register of the sequence sources.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>

// Bit 0 is the output; the register then shifts right arithmetically (bit
// 31 is kept and copied into bit 30) and, after a 1, is XORed with the
// mask. With a table mask of degree 1 to 31 and a seed from 1 to
// 2^degree - 1 the output is the maximal-length sequence of period
// 2^degree - 1.
class sxi_glfsr {
  public:
    sxi_glfsr(int32_t mask, int32_t seed) : d_shift_register(seed), d_mask(mask) {}

    // The tap mask of the table for degrees 1 to 32; std::runtime_error for
    // any other degree.
    static int32_t glfsr_mask(int32_t degree);

    unsigned char step()
    {
        const unsigned char bit = d_shift_register & 1;
        // Arithmetic right shift, written out: the sign bit stays and is copied.
        const uint32_t r = uint32_t(d_shift_register);
        uint32_t shifted = (r >> 1) | (r & 0x80000000u);
        if (bit)
            shifted ^= uint32_t(d_mask);
        d_shift_register = int32_t(shifted);
        return bit;
    }

    int32_t mask() const { return d_mask; }

  private:
    int32_t d_shift_register;
    int32_t d_mask;
};
