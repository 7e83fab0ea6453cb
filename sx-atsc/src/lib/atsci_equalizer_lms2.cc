#include "atsci_equalizer_lms2.h"

#include "field_sync_training.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double BETA = 5e-5;
constexpr double FEEDBACK_BETA = 0.0;

// The nearest data level, sign kept; NaN gives 0.
float slice(float y)
{
    if (std::isnan(y))
        return 0.0f;
    if (y < 0)
        return -slice(-y);
    if (y < 2.0f)
        return 1.0f;
    if (y < 4.0f)
        return 3.0f;
    if (y < 6.0f)
        return 5.0f;
    return 7.0f;
}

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
    float acc0 = 0, acc1 = 0, acc2 = 0, acc3 = 0;
    const double* t = d_taps_ff.data();
    for (int k = 0; k < NFFTAPS; k += 4) {
        acc0 = static_cast<float>(acc0 + input[k] * t[k]);
        acc1 = static_cast<float>(acc1 + input[k + 1] * t[k + 1]);
        acc2 = static_cast<float>(acc2 + input[k + 2] * t[k + 2]);
        acc3 = static_cast<float>(acc3 + input[k + 3] * t[k + 3]);
    }
    float acc = ((acc0 + acc1) + acc2) + acc3;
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
        output_samples[j] = filter1(&input_samples[j]);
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
        output_samples[j] =
            adapt1(&input_samples[j], get_field_sync_training_sequence(which_field, offset + j));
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
