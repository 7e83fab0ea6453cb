#pragma once
// Linear feedback shift register of the scramblers.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>
#include <stdexcept>

// The register spans bits 0 to reg_len; the parity of (register AND mask)
// enters at bit reg_len on every step, and bit 0 is the output. Shifts are
// logical. scramble_bit folds an input bit into the feedback;
// descramble_bit inverts it, feeding the received bit back instead.
class sxi_lfsr {
  public:
    // Refuses reg_len above 31 with std::invalid_argument.
    sxi_lfsr(uint32_t mask, uint32_t seed, uint32_t reg_len)
        : d_shift_register(seed), d_mask(mask), d_seed(seed), d_shift_register_length(reg_len)
    {
        if (reg_len > 31)
            throw std::invalid_argument("reg_len must be <= 31");
    }

    unsigned char step()
    {
        const unsigned char output = d_shift_register & 1;
        const uint32_t newbit = parity(d_shift_register & d_mask);
        d_shift_register = (d_shift_register >> 1) | (newbit << d_shift_register_length);
        return output;
    }

    unsigned char scramble_bit(unsigned char input)
    {
        const unsigned char output = d_shift_register & 1;
        const uint32_t newbit = parity(d_shift_register & d_mask) ^ (input & 1);
        d_shift_register = (d_shift_register >> 1) | (newbit << d_shift_register_length);
        return output;
    }

    unsigned char descramble_bit(unsigned char input)
    {
        const unsigned char output =
            (unsigned char)(parity(d_shift_register & d_mask) ^ (input & 1));
        d_shift_register =
            (d_shift_register >> 1) | (uint32_t(input & 1) << d_shift_register_length);
        return output;
    }

    void reset() { d_shift_register = d_seed; }

  private:
    static uint32_t parity(uint32_t x) { return uint32_t(__builtin_parity(x)); }

    uint32_t d_shift_register;
    uint32_t d_mask;
    uint32_t d_seed;
    uint32_t d_shift_register_length;
};
