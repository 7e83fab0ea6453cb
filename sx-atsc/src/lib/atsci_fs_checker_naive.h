#pragma once
// The pattern-matching field sync checker and correlator.

#include <atsci_fs_checker.h>

// At every segment start, compares the next 515 bits (segment sync and
// PN511) with the pattern, tolerating 19 errors, and the middle PN63 for the
// field: 5 or fewer errors field 0, more than 57 field 1. The field sync
// segment is numbered 511 and the segments after it 0, 1, 2, ...; symbols
// come out 1024 calls after they went in.
class atsci_fs_checker_naive : public atsci_fs_checker {
  public:
    atsci_fs_checker_naive();
    void reset() override;
    void filter(float input_sample, atsc::syminfo input_tag, float* output_sample,
                atsc::syminfo* output_tag) override;
    int delay() const override { return SRSIZE; }

    // The segment sync bits and PN511, and PN63; filled once per process.
    static unsigned char s_511[515];
    static unsigned char s_63[63];

  private:
    static constexpr int SRSIZE = 1024;
    int d_index;
    float d_sample_sr[SRSIZE];
    atsc::syminfo d_tag_sr[SRSIZE];
    unsigned char d_bit_sr[SRSIZE];
    int d_field_num;
    int d_segment_num;
};

// The same matching at every symbol, reported as a float tag.
class atsci_fs_correlator_naive : public atsci_fs_correlator {
  public:
    atsci_fs_correlator_naive();
    void reset() override;
    void filter(float input, float* output_sample, float* output_tag) override;
    int delay() const override { return SRSIZE; }

    static unsigned char s_511[515];
    static unsigned char s_63[63];

  private:
    static constexpr int SRSIZE = 1024;
    int d_index;
    float d_sample_sr[SRSIZE];
    unsigned char d_bit_sr[SRSIZE];
};
