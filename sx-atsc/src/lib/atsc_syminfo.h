#pragma once
// The side word that accompanies each received symbol.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

namespace atsc {

// Where a symbol lies: its position in the segment, the segment and field,
// and whether segment timing is locked. The first symbol of a field-sync
// segment is the word that, masked with 0x17FFFF, equals 0x17FC00.
struct syminfo {
    unsigned int symbol_index : 10; // 0 to 831
    unsigned int segment_index : 9; // 0 to 311, or 511 for the field sync
    unsigned int field_index : 1;   // 0 or 1
    unsigned int locked : 1;        // symbol_index is meaningful
    unsigned int unused : 11;       // always 0
};

} // namespace atsc
