#include "atsci_fs_checker_naive.h"

#include <atsc_pnXXX.h>

#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

namespace {

constexpr int PN511_ERROR_LIMIT = 20;
constexpr int PN63_ERROR_LIMIT = 5;
constexpr int OFFSET_511 = 0;
constexpr int LENGTH_511 = 511 + 4; // segment sync included
constexpr int OFFSET_63 = 4 + 511 + 63;
constexpr int LENGTH_63 = 63;

// The patterns, written once whichever class asks first.
void fill_patterns(unsigned char* s511, unsigned char* s63)
{
    s511[0] = 1;
    s511[1] = 0;
    s511[2] = 0;
    s511[3] = 1;
    std::memcpy(&s511[4], atsc_pn511, 511);
    std::memcpy(s63, atsc_pn63, 63);
}

std::once_flag checker_patterns;
std::once_flag correlator_patterns;

inline int bin_of(float x)
{
    return x >= 0 ? 1 : 0;
}

inline int wrap(int x)
{
    return x & 1023;
}

// Errors of the PN511 (stopping once past the limit) and the middle PN63 at
// ring position i; pn63 is left at -1 when PN511 fails.
void match(const unsigned char* bits, int i, const unsigned char* s511, const unsigned char* s63,
           int* pn511, int* pn63)
{
    int errors = 0;
    for (int k = 0; k < LENGTH_511 && errors < PN511_ERROR_LIMIT; k++)
        errors += s511[k] != bits[wrap(i + OFFSET_511 + k)];
    *pn511 = errors;
    *pn63 = -1;
    if (errors >= PN511_ERROR_LIMIT)
        return;
    errors = 0;
    for (int k = 0; k < LENGTH_63; k++)
        errors += s63[k] != bits[wrap(i + OFFSET_63 + k)];
    *pn63 = errors;
}

} // namespace

unsigned char atsci_fs_checker_naive::s_511[515];
unsigned char atsci_fs_checker_naive::s_63[63];
unsigned char atsci_fs_correlator_naive::s_511[515];
unsigned char atsci_fs_correlator_naive::s_63[63];

atsci_fs_checker* create_atsci_fs_checker()
{
    return new atsci_fs_checker_naive();
}

atsci_fs_correlator* create_atsci_fs_correlator()
{
    return new atsci_fs_correlator_naive();
}

atsci_fs_checker_naive::atsci_fs_checker_naive()
{
    std::call_once(checker_patterns, [] { fill_patterns(s_511, s_63); });
    reset();
}

void atsci_fs_checker_naive::reset()
{
    d_index = 0;
    std::memset(d_sample_sr, 0, sizeof d_sample_sr);
    std::memset(d_tag_sr, 0, sizeof d_tag_sr);
    std::memset(d_bit_sr, 0, sizeof d_bit_sr);
    d_field_num = 0;
    d_segment_num = 0;
}

void atsci_fs_checker_naive::filter(float input_sample, atsc::syminfo input_tag,
                                    float* output_sample, atsc::syminfo* output_tag)
{
    atsc::syminfo t = d_tag_sr[d_index];
    if (t.symbol_index == 0) {
        d_segment_num = (d_segment_num + 1) & 0x1ff;
        int pn511, pn63;
        match(d_bit_sr, d_index, s_511, s_63, &pn511, &pn63);
        if (pn63 >= 0) {
            if (pn63 <= PN63_ERROR_LIMIT) {
                d_segment_num = 511;
                d_field_num = 0;
            } else if (pn63 > 57) {
                d_segment_num = 511;
                d_field_num = 1;
            } else {
                std::cerr << "!!! atsci_fs_checker_naive: PN63 error count = " +
                                 std::to_string(pn63) + "\n"
                          << std::flush;
            }
        }
    }
    t.segment_index = static_cast<unsigned>(d_segment_num) & 0x1ff;
    t.field_index = static_cast<unsigned>(d_field_num) & 1;
    *output_tag = t;
    *output_sample = d_sample_sr[d_index];

    d_sample_sr[d_index] = input_sample;
    d_bit_sr[d_index] = static_cast<unsigned char>(bin_of(input_sample));
    d_tag_sr[d_index] = input_tag;
    d_index = wrap(d_index + 1);
}

atsci_fs_correlator_naive::atsci_fs_correlator_naive()
{
    std::call_once(correlator_patterns, [] { fill_patterns(s_511, s_63); });
    reset();
}

void atsci_fs_correlator_naive::reset()
{
    d_index = 0;
    std::memset(d_sample_sr, 0, sizeof d_sample_sr);
    std::memset(d_bit_sr, 0, sizeof d_bit_sr);
}

void atsci_fs_correlator_naive::filter(float input, float* output_sample, float* output_tag)
{
    int pn511, pn63;
    match(d_bit_sr, d_index, s_511, s_63, &pn511, &pn63);
    float tag = 0.0f;
    if (pn63 >= 0) {
        if (pn63 <= PN63_ERROR_LIMIT)
            tag = 2.0f;
        else if (pn63 > 57)
            tag = 3.0f;
        else
            std::cerr << "!!! atsci_fs_correlator_naive: PN63 error count = " +
                             std::to_string(pn63) + "\n";
    }
    *output_tag = tag;
    *output_sample = d_sample_sr[d_index];
    d_sample_sr[d_index] = input;
    d_bit_sr[d_index] = static_cast<unsigned char>(bin_of(input));
    d_index = wrap(d_index + 1);
}
