#pragma once
// The ATSC byte interleaver (52 branches, step 4) and its inverse.

#include <atsc_types.h>
#include <convolutional_interleaver.h>

// Interleaves the 207 bytes of each coded packet; the commutator restarts
// at the first segment of every field.
class atsci_data_interleaver : public convolutional_interleaver<unsigned char> {
  public:
    atsci_data_interleaver() : convolutional_interleaver<unsigned char>(true, 52, 4) {}
    ~atsci_data_interleaver() override = default;

    void interleave(atsc_mpeg_packet_rs_encoded& out, const atsc_mpeg_packet_rs_encoded& in);
};

// Undoes the interleaver. A further 156-byte line makes the pair's delay
// exactly 52 packets; each output packet is labelled as the segment 52
// segments before its input.
class atsci_data_deinterleaver : public convolutional_interleaver<unsigned char> {
  public:
    atsci_data_deinterleaver()
        : convolutional_interleaver<unsigned char>(false, 52, 4), alignment_fifo(156)
    {
    }
    ~atsci_data_deinterleaver() override = default;

    void deinterleave(atsc_mpeg_packet_rs_encoded& out, const atsc_mpeg_packet_rs_encoded& in);

  private:
    interleaver_fifo<unsigned char> alignment_fifo;
};
