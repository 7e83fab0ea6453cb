#pragma once
// The fixed-size records that the ATSC blocks pass as stream items, and the
// pipeline information word at their head.

#include <atsc_consts.h>

#include <cstdint>

static constexpr uint16_t PLINFO_DATA_SEGMENT = 0x0001;
static constexpr uint16_t PLINFO_FIRST_SEGMENT = 0x0008;
static constexpr uint16_t PLINFO_FIELD2 = 0x0010;
static constexpr uint16_t PLINFO_TRANSPORT_ERROR = 0x0020;

// Pipeline information: whether a record holds a data segment, which
// segment of which field it is, and whether its contents are known to be
// damaged. All zero for a record that holds no data segment.
struct plinfo {
    uint16_t flags;
    uint16_t segment_number; // 0 to 311 within the field

    // Numbers the record as data segment `number` of the first or second
    // field; a number of 312 or more is kept and marked as a transport error.
    void set_data_segment(bool second_field, int number);
    void set_transport_error(bool error);

    // The pipeline information of the data segment `segments` segments
    // before `in`; `out` and `in` may be the same object.
    static void delay(plinfo& out, const plinfo& in, int segments);
    static void sanity_check(const plinfo&) {}
};

// An MPEG-2 transport packet, sync byte first.
struct atsc_mpeg_packet {
    unsigned char data[ATSC_TS_PACKET_BYTES];
    unsigned char _pad_[256 - ATSC_TS_PACKET_BYTES];
};

// A transport packet without its sync byte.
struct atsc_mpeg_packet_no_sync {
    plinfo info;
    unsigned char data[ATSC_TS_PAYLOAD_BYTES];
    unsigned char _pad_[256 - ATSC_TS_PAYLOAD_BYTES - sizeof(plinfo)];
};

// A Reed-Solomon coded packet: 187 data bytes, then 20 parity bytes.
struct atsc_mpeg_packet_rs_encoded {
    plinfo info;
    unsigned char data[ATSC_RS_BLOCK_BYTES];
    unsigned char _pad_[256 - ATSC_RS_BLOCK_BYTES - sizeof(plinfo)];
};

// One data segment, a symbol value 0 to 7 (level 2v - 7) per byte; symbols
// 0 to 3 are the segment sync.
struct atsc_data_segment {
    plinfo info;
    unsigned char data[ATSC_SEGMENT_SYMBOLS];
    unsigned char _pad_[1024 - ATSC_SEGMENT_SYMBOLS - sizeof(plinfo)];
};

// One data segment of soft symbols on the level scale.
struct atsc_soft_data_segment {
    plinfo info;
    float data[ATSC_SEGMENT_SYMBOLS];
    unsigned char _pad_[4096 - ATSC_SEGMENT_SYMBOLS * sizeof(float) - sizeof(plinfo)];
};
