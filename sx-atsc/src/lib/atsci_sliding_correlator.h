#pragma once
// Bit errors of the last 511 bits against PN511.

#include <cstdint>

// Three 512-bit shift registers (reference, input, mask); a bit enters at
// the top of the first word and every bit moves one place toward the end.
class atsci_sliding_correlator {
  public:
    atsci_sliding_correlator();
    // Shifts the bit in; returns the mismatches of the last 511 bits with
    // PN511, 0 to 511.
    int input_bit(int bit);

  private:
    struct shift_reg {
        uint32_t d[16];
        void reset();
        void shift_in(int bit);
    };
    shift_reg ref, input, mask;
};
