/*
 * Codes twelve packets into twelve segments by dealing their bytes, twelve at a time, to the basic
 * encoders and sending four rounds of dibits. A segment holds 828 data symbols and twelve bytes
 * make 48, so most segments begin in the middle of a byte group. The helper therefore tracks
 * segment ends apart from byte groups and moves the encoder number on by 4 at each segment.
 */
#include "atsci_trellis_encoder.h"

#include <cstring>

atsci_trellis_encoder::atsci_trellis_encoder()
{
    reset();
}

atsci_trellis_encoder::~atsci_trellis_encoder() {}

void atsci_trellis_encoder::reset()
{
    for (auto& e : encoders)
        e.state = 0;
}

void atsci_trellis_encoder::encode(atsc_data_segment out[NCODERS],
                                   const atsc_mpeg_packet_rs_encoded in[NCODERS])
{
    unsigned char bytes[INPUT_SIZE];
    unsigned char symbols[OUTPUT_SIZE];
    for (int i = 0; i < NCODERS; i++) {
        plinfo::sanity_check(in[i].info);
        std::memcpy(&bytes[i * ATSC_RS_BLOCK_BYTES], in[i].data, ATSC_RS_BLOCK_BYTES);
    }
    std::memset(symbols, 0, sizeof symbols);
    encode_helper(symbols, bytes);
    for (int i = 0; i < NCODERS; i++) {
        std::memcpy(out[i].data, &symbols[i * ATSC_SEGMENT_SYMBOLS], ATSC_SEGMENT_SYMBOLS);
        out[i].info = in[i].info;
        plinfo::sanity_check(out[i].info);
    }
}

void atsci_trellis_encoder::encode_helper(unsigned char out[OUTPUT_SIZE],
                                          const unsigned char in[INPUT_SIZE])
{
    static const unsigned char segment_sync[ATSC_SEGMENT_SYNC_SYMBOLS] = {6, 1, 1, 6};
    // 8 is where segment 11 of a group starts and ends, so the first step of 4 gives encoder 0.
    int encoder = 8;
    bool advanced = false; // the encoder number moved on when the group was loaded
    int p = 0;
    int segment_end = 0;
    unsigned char current[NCODERS];

    for (int g = 0; g < INPUT_SIZE; g += NCODERS) {
        // When a segment starts with the byte group (segments 0, 4 and 8), the step must come
        // before the load, or the bytes would be dealt from the old encoder; the flag stops the
        // sync code from stepping again.
        if (p >= segment_end) {
            advanced = true;
            encoder = (encoder + 4) % NCODERS;
        }
        for (int i = 0; i < NCODERS; i++)
            current[(encoder + i) % NCODERS] = in[g + i];
        for (int shift = 6; shift >= 0; shift -= 2) {
            for (int k = 0; k < NCODERS; k++) {
                // Segment 1 starts after one round of the group at g = 204: the encoder goes from
                // 0 to 4, and current, indexed by encoder, still gives each its own byte.
                if (p >= segment_end) {
                    std::memcpy(&out[p], segment_sync, sizeof segment_sync);
                    segment_end = p + ATSC_SEGMENT_SYMBOLS;
                    p += ATSC_SEGMENT_SYNC_SYMBOLS;
                    if (advanced)
                        advanced = false;
                    else
                        encoder = (encoder + 4) % NCODERS;
                }
                // A byte of 0x1B goes out as 0, 1, 2, 3.
                const unsigned int dibit = (current[encoder] >> shift) & 3;
                out[p++] = static_cast<unsigned char>(encoders[encoder].encode(dibit));
                encoder = (encoder + 1) % NCODERS;
            }
        }
    }
}
