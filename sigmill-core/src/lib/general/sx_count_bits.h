#pragma once
// Population counts of 8, 16, 32 and 64-bit words.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>

// Set bits among bits 0 ... 7 of x; higher bits are ignored.
unsigned int sx_count_bits8(uint32_t x);
// Set bits among bits 0 ... 15 of x; higher bits are ignored.
unsigned int sx_count_bits16(uint32_t x);
unsigned int sx_count_bits32(uint32_t x);
unsigned int sx_count_bits64(uint64_t x);
