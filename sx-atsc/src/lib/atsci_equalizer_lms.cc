#include "atsci_equalizer_lms.h"

#include "field_sync_training.h"

#include <algorithm>

namespace {
constexpr double BETA = 5e-5;
} // namespace

atsci_equalizer* create_atsci_equalizer_lms()
{
    return new atsci_equalizer_lms();
}

atsci_equalizer_lms::atsci_equalizer_lms() : d_taps(NTAPS, 0.0)
{
    trainingfile = std::fopen("taps.txt", "w");
}

atsci_equalizer_lms::~atsci_equalizer_lms()
{
    if (trainingfile)
        std::fclose(trainingfile);
}

void atsci_equalizer_lms::reset()
{
    atsci_equalizer::reset();
    std::fill(d_taps.begin(), d_taps.end(), 0.0);
}

// Four partial sums over taps k, k + 4, ...: each step in double, kept in
// float.
float atsci_equalizer_lms::filter1(const float input[])
{
    float acc0 = 0, acc1 = 0, acc2 = 0, acc3 = 0;
    const double* t = d_taps.data();
    for (int k = 0; k < NTAPS; k += 4) {
        acc0 = static_cast<float>(acc0 + input[k] * t[k]);
        acc1 = static_cast<float>(acc1 + input[k + 1] * t[k + 1]);
        acc2 = static_cast<float>(acc2 + input[k + 2] * t[k + 2]);
        acc3 = static_cast<float>(acc3 + input[k + 3] * t[k + 3]);
    }
    return ((acc0 + acc1) + acc2) + acc3;
}

float atsci_equalizer_lms::adapt1(const float input[], float ideal_output)
{
    const float y = filter1(input);
    const double e = static_cast<double>(y) - ideal_output;
    for (int k = 0; k < NTAPS; k++)
        d_taps[k] = d_taps[k] - e * BETA * input[k];
    return y;
}

void atsci_equalizer_lms::filterN(const float* input_samples, float* output_samples, int nsamples)
{
    for (int j = 0; j < nsamples; j++)
        output_samples[j] = filter1(&input_samples[j]);
}

void atsci_equalizer_lms::adaptN(const float* input_samples, const float* training_pattern,
                                 float* output_samples, int nsamples)
{
    for (int j = 0; j < nsamples; j++)
        output_samples[j] = adapt1(&input_samples[j], training_pattern[j]);
}

void atsci_equalizer_lms::filter_normal(const float* input_samples, float* output_samples,
                                        int nsamples)
{
    filterN(input_samples, output_samples, nsamples);
}

void atsci_equalizer_lms::filter_data_seg_sync(const float* input_samples, float* output_samples,
                                               int nsamples, int)
{
    filterN(input_samples, output_samples, nsamples);
}

void atsci_equalizer_lms::filter_field_sync(const float* input_samples, float* output_samples,
                                            int nsamples, int offset, int which_field)
{
    const int n = std::max(0, std::min(nsamples, FIELD_SYNC_TRAINING_LENGTH - offset));
    float training[FIELD_SYNC_TRAINING_LENGTH];
    for (int j = 0; j < n; j++)
        training[j] = get_field_sync_training_sequence(which_field, offset + j);
    adaptN(input_samples, training, output_samples, n);
    if (nsamples > n)
        filterN(&input_samples[n], &output_samples[n], nsamples - n);
    if (offset == 0 && nsamples > 0 && trainingfile) {
        for (double t : d_taps)
            std::fprintf(trainingfile, "%f ", t);
        std::fprintf(trainingfile, "\n");
    }
}
