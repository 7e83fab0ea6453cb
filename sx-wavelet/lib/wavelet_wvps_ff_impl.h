/*
 * Keeps only the input length and the octave count derived from it, both fixed at construction.
 */
#pragma once
// The implementation of wavelet_wvps_ff.

#include <wavelet_wvps_ff.h>

class wavelet_wvps_ff_impl : public wavelet_wvps_ff {
  public:
    explicit wavelet_wvps_ff_impl(int ilen);
    ~wavelet_wvps_ff_impl() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    int d_ilen;
    int d_nscales;
};
