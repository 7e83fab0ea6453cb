#pragma once
// The 12-way interleaved trellis encoder of the ATSC transmit chain.

#include <atsc_types.h>
#include <atsci_basic_trellis_encoder.h>

// Turns a group of 12 coded packets into 12 data segments, each opened by
// the segment sync 6, 1, 1, 6. Twelve basic encoders take the symbols in
// turn: data symbol k of segment n of a group comes from encoder
// (k + 4 n) mod 12, and every byte goes to one encoder as four dibits, most
// significant first. The encoder states carry over from group to group.
class atsci_trellis_encoder {
  public:
    static constexpr int NCODERS = 12;
    static constexpr int INPUT_SIZE = NCODERS * ATSC_RS_BLOCK_BYTES;   // 2484
    static constexpr int OUTPUT_SIZE = NCODERS * ATSC_SEGMENT_SYMBOLS; // 9984

    atsci_trellis_encoder();
    ~atsci_trellis_encoder();

    // Sets every encoder's state to 0.
    void reset();

    // Reads 12 records and writes 12 segments, each with the info of the
    // packet in the same position.
    void encode(atsc_data_segment out[NCODERS], const atsc_mpeg_packet_rs_encoded in[NCODERS]);

    // INPUT_SIZE bytes in, OUTPUT_SIZE symbols out.
    void encode_helper(unsigned char out[OUTPUT_SIZE], const unsigned char in[INPUT_SIZE]);

  private:
    atsci_basic_trellis_encoder encoders[NCODERS];
};
