#pragma once
// Rounding up to a power of two.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <cstdint>

// The smallest power of two >= n; 0 for n = 0 and for n > 2^31, where no
// 32-bit power of two qualifies.
uint32_t sx_rounduppow2(uint32_t n);
