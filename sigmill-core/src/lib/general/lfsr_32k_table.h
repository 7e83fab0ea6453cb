#pragma once
// The word table of the 32k test pattern: the first 2047 sixteen-bit words of
// a fresh sxi_lfsr_32k.

#include <sxi_lfsr_32k.h>

#include <array>
#include <cstdint>

namespace sigmill {
namespace detail {

const int lfsr_32k_table_size = 2047;

inline std::array<uint16_t, lfsr_32k_table_size> lfsr_32k_table()
{
    std::array<uint16_t, lfsr_32k_table_size> t;
    sxi_lfsr_32k lfsr;
    for (uint16_t& w : t)
        w = lfsr.step16();
    return t;
}

} // namespace detail
} // namespace sigmill
