#pragma once
// Bit order of the bit packing and unpacking blocks.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// Which bit of an item comes first in the bit stream that the packing and
// unpacking blocks read or write.
enum sx_endianness_t {
    SX_HIGH_BIT_FIRST = 0, // the most significant bit first
    SX_LOW_BIT_FIRST = 1,  // the least significant bit first
};
