#pragma once
// The ATSC outer code RS(207,187) over GF(256).

#include <atsc_types.h>

// RS(255,235) with field polynomial 0x11D, first root alpha^0 and root step
// 1, shortened by 48 leading zero bytes; corrects up to 10 byte errors per
// packet.
class atsci_reed_solomon {
  public:
    // Throws std::bad_alloc when the codec cannot be built.
    atsci_reed_solomon();
    ~atsci_reed_solomon();
    atsci_reed_solomon(const atsci_reed_solomon&) = delete;
    atsci_reed_solomon& operator=(const atsci_reed_solomon&) = delete;

    // The 187 input bytes and their 20 parity bytes; out.info is not written.
    void encode(atsc_mpeg_packet_rs_encoded& out, const atsc_mpeg_packet_no_sync& in);
    // The 187 data bytes, corrected when possible and as received when not.
    // Returns the number of bytes corrected or -1; out.info is not written.
    int decode(atsc_mpeg_packet_no_sync& out, const atsc_mpeg_packet_rs_encoded& in);

  private:
    void* d_rs;
};
