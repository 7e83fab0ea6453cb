#pragma once
// Wavelet power spectrum of coefficient vectors, one value per octave.

#include <sx_sync_block.h>

class wavelet_wvps_ff;
typedef std::shared_ptr<wavelet_wvps_ff> wavelet_wvps_ff_sptr;

wavelet_wvps_ff_sptr wavelet_make_wvps_ff(int ilen);

// For each vector x of ilen wavelet coefficients (the approximation x[0]
// first, GSL's packing) puts out nscales values, nscales being the bit
// length of ilen - 1: octave j is the sum of x[k]^2 over k = 2^j ...
// 2^(j+1) - 1 (stopping at the vector's end), divided by x[0]^2; all zeros
// when x[0] is 0.
class wavelet_wvps_ff : public virtual sx_sync_block {
  public:
    ~wavelet_wvps_ff() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override = 0;

    // Number of octaves, the length of the output vectors.
    static int nscales_of(int ilen);

  protected:
    explicit wavelet_wvps_ff(int ilen);
};
