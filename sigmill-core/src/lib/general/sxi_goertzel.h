#pragma once

#include <sx_types.h>

// Single-bin DFT by the Goertzel recursion: measures one frequency of blocks
// of len float samples, fed one by one through input() or a whole block at a
// time through batch(). A copy is an independent detector.
class sxi_goertzel {
  public:
    sxi_goertzel(int rate, int len, float freq);

    // Bin at freq Hz for a sample rate of rate Hz over blocks of len samples;
    // discards a measurement in progress.
    void sxi_setparms(int rate, int len, float freq);

    // One step of the recursion.
    void input(const float& x);

    // The bin's DFT coefficient over the M samples x[0..M-1] fed since the
    // last output, X = sum of x[k] e^{-j w k} with w = 2 pi freq / rate,
    // divided by len and rotated by the bin's angle over those samples:
    // X e^{+j w M} / len, which for a whole block (M = len) is
    // X e^{+j 2 pi freq len / rate} / len, the same as X / len when
    // freq len / rate is whole. Restarts the measurement.
    sx_complex output();

    // Measures the len samples at in from a cleared recursion.
    sx_complex batch(float* in);

    // True when len samples have been fed since the last output().
    bool ready() const { return d_processed == d_len; }

  private:
    float d_d1 = 0; // previous output of the recursion
    float d_d2 = 0; // the output before that
    float d_wr = 0; // 2 cos w
    float d_wi = 0; // sin w
    int d_len = 0;
    int d_processed = 0;
};
