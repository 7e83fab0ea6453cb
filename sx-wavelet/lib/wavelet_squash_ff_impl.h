/*
 * Holds the spline block's two grids as doubles for GSL, a work buffer for one input vector, and
 * the GSL accelerator and spline, which the object owns from constructor to destructor.
 */
#pragma once
// The GSL-backed implementation of wavelet_squash_ff.

#include <wavelet_squash_ff.h>

#include <gsl/gsl_interp.h>
#include <gsl/gsl_spline.h>

#include <vector>

class wavelet_squash_ff_impl : public wavelet_squash_ff {
  public:
    wavelet_squash_ff_impl(const std::vector<float>& igrid, const std::vector<float>& ogrid);
    ~wavelet_squash_ff_impl() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    size_t d_inum;
    size_t d_onum;
    std::vector<double> d_igrid;
    std::vector<double> d_iwork;
    std::vector<double> d_ogrid;
    gsl_interp_accel* d_accel;
    gsl_spline* d_spline;
};
