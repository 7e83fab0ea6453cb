#pragma once
// The GSL-backed implementation of wavelet_wavelet_ff.

#include <wavelet_wavelet_ff.h>

#include <gsl/gsl_wavelet.h>

#include <vector>

class wavelet_wavelet_ff_impl : public wavelet_wavelet_ff {
  public:
    wavelet_wavelet_ff_impl(int size, int order, bool forward);
    ~wavelet_wavelet_ff_impl() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    int d_size;
    // Kept as given; d_wavelet was made with it.
    [[maybe_unused]] int d_order;
    bool d_forward;
    gsl_wavelet* d_wavelet;
    gsl_wavelet_workspace* d_workspace;
    std::vector<double> d_temp;
};
