#include "atsci_equalizer_lms2.h"

#include "data_level_slice.h"
#include "field_sync_training.h"
#include "partial_sum_dot.h"

#include <algorithm>

namespace {

constexpr double BETA = 5e-5;
constexpr double FEEDBACK_BETA = 0.0;

} // namespace

atsci_equalizer* create_atsci_equalizer_lms2()
{
    return new atsci_equalizer_lms2();
}

atsci_equalizer_lms2::atsci_equalizer_lms2()
    : d_taps_ff(NFFTAPS, 0.0), d_taps_fb(NFBTAPS, 0.0), d_old_output(NFBTAPS, 0.0f), d_output_ptr(0)
{
    trainingfile = std::fopen("taps.txt", "w");
}

atsci_equalizer_lms2::~atsci_equalizer_lms2()
{
    if (trainingfile)
        std::fclose(trainingfile);
}

void atsci_equalizer_lms2::reset()
{
    atsci_equalizer::reset();
    std::fill(d_taps_ff.begin(), d_taps_ff.end(), 0.0);
    std::fill(d_taps_fb.begin(), d_taps_fb.end(), 0.0);
    std::fill(d_old_output.begin(), d_old_output.end(), 0.0f);
    d_output_ptr = 0;
}

float atsci_equalizer_lms2::filter1(const float input[])
{
    float acc = partial_sum_dot(input, d_taps_ff.data(), NFFTAPS);
    d_output_ptr = (d_output_ptr + 1) % NFBTAPS;
    for (int k = 0; k < NFBTAPS; k++)
        acc = static_cast<float>(acc - d_taps_fb[k] * d_old_output[(d_output_ptr + k) % NFBTAPS]);
    d_old_output[d_output_ptr] = slice(acc);
    return acc;
}

float atsci_equalizer_lms2::adapt1(const float input[], float ideal_output)
{
    const float y = filter1(input);
    const double e = static_cast<double>(y) - ideal_output;
    for (int k = 0; k < NFFTAPS; k++)
        d_taps_ff[k] = d_taps_ff[k] - e * BETA * input[k];
    for (int k = 0; k < NFBTAPS; k++)
        d_taps_fb[k] =
            d_taps_fb[k] - e * FEEDBACK_BETA * d_old_output[(d_output_ptr + k) % NFBTAPS];
    return y;
}

void atsci_equalizer_lms2::filterN(const float* input_samples, float* output_samples, int nsamples)
{
    for (int j = 0; j < nsamples; j++)
        output_samples[j] = filter1(&input_samples[j + CURSOR]);
}

void atsci_equalizer_lms2::filter_normal(const float* input_samples, float* output_samples,
                                         int nsamples)
{
    filterN(input_samples, output_samples, nsamples);
}

void atsci_equalizer_lms2::filter_data_seg_sync(const float* input_samples, float* output_samples,
                                                int nsamples, int)
{
    filterN(input_samples, output_samples, nsamples);
}

void atsci_equalizer_lms2::filter_field_sync(const float* input_samples, float* output_samples,
                                             int nsamples, int offset, int which_field)
{
    const int n = std::max(0, std::min(nsamples, FIELD_SYNC_TRAINING_LENGTH - offset));
    for (int j = 0; j < n; j++)
        output_samples[j] = adapt1(&input_samples[j + CURSOR],
                                   get_field_sync_training_sequence(which_field, offset + j));
    if (nsamples > n)
        filterN(&input_samples[n], &output_samples[n], nsamples - n);
    if (offset == 0 && nsamples > 0 && trainingfile) {
        for (double t : d_taps_ff)
            std::fprintf(trainingfile, "%f ", t);
        for (double t : d_taps_fb)
            std::fprintf(trainingfile, "%f ", t);
        std::fprintf(trainingfile, "\n");
    }
}
