#pragma once
// 256-tap LMS equaliser trained on the field sync.

#include <atsci_equalizer.h>

#include <cstdio>
#include <vector>

// A transversal filter of 256 taps, adapted by least mean squares (step
// 5e-5) on the first 704 symbols of every field sync; output j belongs to
// input j + 51. Each field sync appends the taps as one line to "taps.txt"
// in the working directory.
class atsci_equalizer_lms : public atsci_equalizer {
  public:
    atsci_equalizer_lms();
    ~atsci_equalizer_lms() override;
    void reset() override;
    int ntaps() const override { return NTAPS; }
    int npretaps() const override { return NPRETAPS; }

    // One output from input[0 .. 255].
    float filter1(const float input[]);

  protected:
    void filter_normal(const float* input_samples, float* output_samples, int nsamples) override;
    void filter_data_seg_sync(const float* input_samples, float* output_samples, int nsamples,
                              int offset) override;
    void filter_field_sync(const float* input_samples, float* output_samples, int nsamples,
                           int offset, int which_field) override;

  private:
    static constexpr int NTAPS = 256;
    static constexpr int NPRETAPS = 204;
    float adapt1(const float input[], float ideal_output);
    void filterN(const float* input_samples, float* output_samples, int nsamples);
    void adaptN(const float* input_samples, const float* training_pattern, float* output_samples,
                int nsamples);

    FILE* trainingfile;
    std::vector<double> d_taps;
};
