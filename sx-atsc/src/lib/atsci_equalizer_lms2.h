#pragma once
// Decision-feedback LMS equaliser trained on the field sync.

#include <atsci_equalizer.h>

#include <cstdio>
#include <vector>

// 64 forward taps adapted by least mean squares (step 5e-5) on the first
// 704 symbols of every field sync, and 192 feedback taps on the past sliced
// decisions; the feedback step is 0.0, so the feedback taps stay zero.
// Output j belongs to input symbol j + 191 (ntaps() - npretaps() - 1), and
// its forward taps span that symbol and the 63 after it, so that the output
// is trained against the symbol it is tagged with.
// Each field sync appends the forward and then the feedback taps as one
// line to "taps.txt" in the working directory; when the file cannot be
// opened, no taps are written.
class atsci_equalizer_lms2 : public atsci_equalizer {
  public:
    atsci_equalizer_lms2();
    ~atsci_equalizer_lms2() override;
    void reset() override;
    int ntaps() const override { return NFFTAPS + NFBTAPS; }
    int npretaps() const override { return NFFTAPS; }

    // One output from input[0 .. 63] (the output's own symbol first) and
    // the past decisions.
    float filter1(const float input[]);

  protected:
    void filter_normal(const float* input_samples, float* output_samples, int nsamples) override;
    void filter_data_seg_sync(const float* input_samples, float* output_samples, int nsamples,
                              int offset) override;
    void filter_field_sync(const float* input_samples, float* output_samples, int nsamples,
                           int offset, int which_field) override;

  private:
    static constexpr int NFFTAPS = 64;
    static constexpr int NFBTAPS = 192;
    // Where in an output's inputs its own symbol and its forward taps start:
    // ntaps() - npretaps() - 1.
    static constexpr int CURSOR = NFBTAPS - 1;
    float adapt1(const float input[], float ideal_output);
    void filterN(const float* input_samples, float* output_samples, int nsamples);

    FILE* trainingfile;
    std::vector<double> d_taps_ff;
    std::vector<double> d_taps_fb;
    std::vector<float> d_old_output;
    int d_output_ptr;
};
