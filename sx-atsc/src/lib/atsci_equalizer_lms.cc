#include "atsci_equalizer_lms.h"

#include "field_sync_training.h"
#include "partial_sum_dot.h"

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

float atsci_equalizer_lms::filter1(const float input[])
{
    return partial_sum_dot(input, d_taps.data(), NTAPS);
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
