#include "atsci_equalizer_nop.h"

atsci_equalizer* create_atsci_equalizer_nop()
{
    return new atsci_equalizer_nop();
}

void atsci_equalizer_nop::filter_normal(const float* input_samples, float* output_samples,
                                        int nsamples)
{
    for (int i = 0; i < nsamples; i++)
        output_samples[i] = input_samples[i];
}

void atsci_equalizer_nop::filter_data_seg_sync(const float* input_samples, float* output_samples,
                                               int nsamples, int)
{
    for (int i = 0; i < nsamples; i++)
        output_samples[i] = scale_and_train(input_samples[i]);
}

void atsci_equalizer_nop::filter_field_sync(const float* input_samples, float* output_samples,
                                            int nsamples, int, int)
{
    for (int i = 0; i < nsamples; i++)
        output_samples[i] = scale_and_train(input_samples[i]);
}
