#include "atsci_equalizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace {

constexpr int SEGMENT = 832;
constexpr int FIELD = 313 * SEGMENT; // symbols from one field sync start to the next

bool is_field_sync_start(const atsc::syminfo& t)
{
    uint32_t w;
    std::memcpy(&w, &t, sizeof w);
    return (w & 0x17FFFF) == 0x17FC00;
}

} // namespace

atsci_equalizer::atsci_equalizer()
    : d_locked_p(false), d_offset_from_last_field_sync(0), d_current_field(0)
{
}

atsci_equalizer::~atsci_equalizer() {}

void atsci_equalizer::reset()
{
    d_locked_p = false;
    d_offset_from_last_field_sync = 0;
    d_current_field = 0;
}

void atsci_equalizer::filter(const float* input_samples, const atsc::syminfo* input_tags,
                             float* output_samples, int nsamples)
{
    int i = 0;
    while (i < nsamples) {
        const int remaining = nsamples - i;
        if (!d_locked_p) {
            int j = i;
            while (j < nsamples && !is_field_sync_start(input_tags[j]))
                j++;
            if (j > i)
                filter_normal(&input_samples[i], &output_samples[i], j - i);
            if (j == nsamples)
                return;
            d_locked_p = true;
            d_offset_from_last_field_sync = 0;
            i = j;
            continue;
        }
        if (d_offset_from_last_field_sync % FIELD == 0) {
            if (!is_field_sync_start(input_tags[i])) {
                std::cerr << "!!! atsci_equalizer: expected field sync, didn't find one\n";
                d_locked_p = false;
                d_offset_from_last_field_sync = 0;
                continue;
            }
            d_current_field = input_tags[i].field_index;
            const int n = std::min(remaining, SEGMENT);
            filter_field_sync(&input_samples[i], &output_samples[i], n, 0, d_current_field);
            d_offset_from_last_field_sync = n;
            i += n;
            continue;
        }
        if (d_offset_from_last_field_sync < SEGMENT) {
            const int n = std::min(remaining, SEGMENT - d_offset_from_last_field_sync);
            filter_field_sync(&input_samples[i], &output_samples[i], n,
                              d_offset_from_last_field_sync, d_current_field);
            d_offset_from_last_field_sync += n;
            i += n;
            continue;
        }
        const int p = d_offset_from_last_field_sync % SEGMENT;
        int n;
        if (p > 3) {
            n = std::min(remaining, SEGMENT - p);
            filter_normal(&input_samples[i], &output_samples[i], n);
        } else {
            n = std::min(remaining, 4 - p);
            filter_data_seg_sync(&input_samples[i], &output_samples[i], n, p);
        }
        d_offset_from_last_field_sync += n;
        i += n;
    }
}
