#pragma once
// The access-code match of the framing blocks: a code of up to 64 bits,
// left-aligned in a 64-bit word, compared under a mask of its top bits with
// a register of the most recent bits.

#include <sx_count_bits.h>

#include <cstdint>
#include <string>

namespace sigmill {
namespace detail {

struct access_code {
    uint64_t code = 0; // first code bit in bit 63, the bits below the code 0
    uint64_t mask = 0; // the top length bits set
    unsigned length = 0;
};

// A mask of the top n bits (n from 0 to 64).
inline uint64_t access_code_mask(unsigned n)
{
    return n == 0 ? 0 : ~uint64_t(0) << (64 - n);
}

// Differing bits of reg against code under mask, at most threshold (both
// unsigned, so a negative threshold accepts every position).
inline bool access_code_matches(uint64_t reg, uint64_t code, uint64_t mask, int threshold)
{
    return sx_count_bits64((reg ^ code) & mask) <= unsigned(threshold);
}

// The newest n bits of a register (newest in bit 0) moved to the top, where
// a left-aligned code of n bits compares with them.
inline uint64_t newest_bits_aligned(uint64_t reg, unsigned n)
{
    return n == 0 ? 0 : reg << (64 - n);
}

// A code from a string of one character per bit, first bit first; only the
// lowest bit of each character counts. False, with out untouched, for more
// than 64 characters.
inline bool parse_access_code(const std::string& bits, access_code& out)
{
    if (bits.size() > 64)
        return false;
    access_code c;
    c.length = unsigned(bits.size());
    c.mask = access_code_mask(c.length);
    for (unsigned i = 0; i < c.length; i++)
        c.code |= uint64_t(bits[i] & 1) << (63 - i);
    out = c;
    return true;
}

} // namespace detail
} // namespace sigmill
