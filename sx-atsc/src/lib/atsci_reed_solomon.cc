#include "atsci_reed_solomon.h"

#include <reed_solomon.h>

#include <cstring>
#include <new>

namespace {
constexpr int RS_BLOCK = 255;
constexpr int SHORTENING = RS_BLOCK - ATSC_RS_BLOCK_BYTES; // zeros never sent
} // namespace

atsci_reed_solomon::atsci_reed_solomon() : d_rs(init_rs_char(8, 0x11d, 0, 1, ATSC_RS_PARITY_BYTES))
{
    // The parameters are fixed and valid: only an allocation can fail.
    if (d_rs == nullptr)
        throw std::bad_alloc();
}

atsci_reed_solomon::~atsci_reed_solomon()
{
    if (d_rs != nullptr)
        free_rs_char(d_rs);
    d_rs = nullptr;
}

void atsci_reed_solomon::encode(atsc_mpeg_packet_rs_encoded& out,
                                const atsc_mpeg_packet_no_sync& in)
{
    unsigned char block[RS_BLOCK - ATSC_RS_PARITY_BYTES];
    std::memset(block, 0, SHORTENING);
    std::memcpy(block + SHORTENING, in.data, ATSC_TS_PAYLOAD_BYTES);
    std::memcpy(out.data, in.data, ATSC_TS_PAYLOAD_BYTES);
    encode_rs_char(d_rs, block, out.data + ATSC_TS_PAYLOAD_BYTES);
}

int atsci_reed_solomon::decode(atsc_mpeg_packet_no_sync& out, const atsc_mpeg_packet_rs_encoded& in)
{
    unsigned char block[RS_BLOCK];
    std::memset(block, 0, SHORTENING);
    std::memcpy(block + SHORTENING, in.data, ATSC_RS_BLOCK_BYTES);
    int positions[ATSC_RS_PARITY_BYTES];
    int result = decode_rs_char(d_rs, block, positions, 0);
    // A correction among the zeros that are never sent means the packet lies
    // nearer a code word of the full-length code: it cannot be decoded.
    for (int i = 0; i < result; i++) {
        if (positions[i] < SHORTENING) {
            std::memcpy(out.data, in.data, ATSC_TS_PAYLOAD_BYTES);
            return -1;
        }
    }
    std::memcpy(out.data, block + SHORTENING, ATSC_TS_PAYLOAD_BYTES);
    return result;
}
