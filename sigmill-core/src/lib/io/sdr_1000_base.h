#pragma once
// The four control latches of an SDR-1000 radio on a parallel port.

#include <ppio.h>

// A latch takes the data lines when its control line (bit k for latch k,
// active low) is strobed; the object keeps a copy of each latch, so that
// callers change some bits and keep the rest. Construction resets every
// latch (latch 2 to 0x80, the others to 0).
class sdr_1000_base {
  public:
    explicit sdr_1000_base(int which_pp = 0);

    // Sets the bits of mask in latch which (0 to 3; other numbers are
    // ignored) to those of value.
    void write_latch(int which, int value, int mask);
    void reset();

  private:
    ppio_sptr d_ppio;
    int d_shadow[4];
};
