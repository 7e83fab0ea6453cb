#pragma once
// One 8-state trellis encoder of the 8-VSB system.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// Precoder and rate-1/2 convolutional code: with s2 s1 s0 the state's bits
// and X2 X1 the dibit, the symbol is Z2 Z1 Z0 = (X2 ^ s2, X1, s0) and the
// next state is (Z2, s0, X1 ^ s1). The owner sets the state.
class atsci_basic_trellis_encoder {
  public:
    static const unsigned char next_state[32];
    static const unsigned char out_symbol[32];

    // The symbol, 0 to 7, of a dibit 0 to 3 (neither is checked).
    int encode(unsigned int dibit)
    {
        const unsigned int index = static_cast<unsigned int>(state) * 4 + dibit;
        state = next_state[index];
        return out_symbol[index];
    }

    int state;
};
