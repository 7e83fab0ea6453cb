#pragma once
// Sizes of the ATSC transport, coding, segment and field structure.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

static constexpr int ATSC_TS_PACKET_BYTES = 188;
static constexpr int ATSC_TS_SYNC_BYTE = 0x47;
static constexpr int ATSC_TS_PAYLOAD_BYTES = 187;
static constexpr int ATSC_RS_PARITY_BYTES = 20;
static constexpr int ATSC_RS_BLOCK_BYTES = ATSC_TS_PAYLOAD_BYTES + ATSC_RS_PARITY_BYTES;
static constexpr int ATSC_SEGMENT_SYMBOLS = 832;
static constexpr int ATSC_SEGMENT_SYNC_SYMBOLS = 4;
static constexpr int ATSC_SEGMENT_DATA_SYMBOLS = ATSC_SEGMENT_SYMBOLS - ATSC_SEGMENT_SYNC_SYMBOLS;
// A field is one field-sync segment followed by this many data segments.
static constexpr int ATSC_DATA_SEGMENTS_PER_FIELD = 312;
// The segment index that atsc::syminfo gives the field-sync segment.
static constexpr int ATSC_FIELD_SYNC_SEGMENT = 511;
