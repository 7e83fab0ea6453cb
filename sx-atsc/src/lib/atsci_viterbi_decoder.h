#pragma once
// The 12-way soft Viterbi decoder of the ATSC receive chain.

#include <atsc_types.h>
#include <atsci_single_viterbi.h>
#include <interleaver_fifo.h>

#include <memory>

// Twelve single decoders, decoder i serving trellis encoder i, fed through
// the tables that muxgen derives from the encoder's schedule. Each dibit
// leaves one group (12 segments) after its symbol came in: 31 symbols of
// decision depth and a 797-symbol delay line make the 828 symbols of an
// encoder per group.
class atsci_viterbi_decoder {
  public:
    static constexpr int NCODERS = 12;
    static constexpr int INPUT_SIZE = NCODERS * ATSC_SEGMENT_SYMBOLS; // 9984
    static constexpr int OUTPUT_SIZE = NCODERS * ATSC_RS_BLOCK_BYTES; // 2484

    atsci_viterbi_decoder();
    ~atsci_viterbi_decoder();

    // Resets the decoders and empties the delay lines.
    void reset();

    // 12 soft segments in, 12 coded packets out, each labelled as the
    // segment 12 segments before its input.
    void decode(atsc_mpeg_packet_rs_encoded out[NCODERS], const atsc_soft_data_segment in[NCODERS]);

    // INPUT_SIZE soft symbols in (syncs included), OUTPUT_SIZE bytes out.
    void decode_helper(unsigned char out[OUTPUT_SIZE], const float in[INPUT_SIZE]);

  private:
    atsci_single_viterbi viterbi[NCODERS];
    std::unique_ptr<interleaver_fifo<unsigned char>> fifo[NCODERS];
};
