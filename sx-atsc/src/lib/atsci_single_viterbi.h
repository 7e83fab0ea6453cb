#pragma once
// Soft-decision Viterbi decoder of one 8-state ATSC trellis.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>

// One received level in, one decoded dibit out, 31 symbols late. Branch
// metrics are absolute differences; ties go to the lower branch and state
// numbers; metrics are brought down once the best passes 10000.
class atsci_single_viterbi {
  public:
    atsci_single_viterbi();

    // Metrics and path memories to 0.
    void reset();

    // The decision, 0 to 3, for the symbol given 31 calls earlier.
    char decode(float input);

    // For state s and branch k: the state the branch comes from and the
    // level it carries; k is the dibit decoded.
    static const int transition_table[8][4];
    static const float was_sent[8][4];

  private:
    // Steps the twelve decoders of a group side by side.
    friend class atsci_viterbi_decoder;

    float path_metrics[2][8];
    uint64_t traceback[2][8]; // last 32 decisions, newest in bits 63-62
    unsigned char phase;      // the current bank
};

// A hard-decision substitute with no delay: slicer and inverse precoder.
class atsci_fake_single_viterbi {
  public:
    atsci_fake_single_viterbi();
    void reset();
    char decode(float input);

  private:
    int last_z2;
};
