#pragma once
// The equaliser that changes nothing.

#include <atsci_equalizer.h>

// Passes every symbol through unchanged.
class atsci_equalizer_nop : public atsci_equalizer {
  public:
    int ntaps() const override { return 1; }
    int npretaps() const override { return 0; }

  protected:
    void filter_normal(const float* input_samples, float* output_samples, int nsamples) override;
    void filter_data_seg_sync(const float* input_samples, float* output_samples, int nsamples,
                              int offset) override;
    void filter_field_sync(const float* input_samples, float* output_samples, int nsamples,
                           int offset, int which_field) override;

  private:
    float scale_and_train(float input) { return input; }
};
