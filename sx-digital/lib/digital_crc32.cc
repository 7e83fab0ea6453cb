/*
 * Computes a most-significant-bit-first CRC-32 a byte at a time from a table built at compile
 * time. The string overloads forward to the pointer versions, and the complete check wraps the
 * chainable update.
 */
#include "digital_crc32.h"

#include <array>
#include <cstdint>

namespace {

constexpr uint32_t POLYNOMIAL = 0x04C11DB7;

// T[b] = b * x^32 mod the polynomial, bit by bit from the top.
constexpr std::array<uint32_t, 256> make_table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t b = 0; b < 256; b++) {
        // For b = 1 the bit reaches the top after seven shifts, and the eighth folds in the
        // polynomial, so T[1] is 0x04C11DB7.
        uint32_t r = b << 24;
        for (int k = 0; k < 8; k++)
            r = (r & 0x80000000u) ? (r << 1) ^ POLYNOMIAL : r << 1;
        t[b] = r;
    }
    return t;
}

constexpr std::array<uint32_t, 256> TABLE = make_table();

} // namespace

unsigned int digital_update_crc32(unsigned int crc, const unsigned char* data, unsigned int len)
{
    uint32_t r = crc;
    for (unsigned int i = 0; i < len; i++)
        r = TABLE[(data[i] ^ (r >> 24)) & 0xff] ^ (r << 8);
    return r;
}

unsigned int digital_update_crc32(unsigned int crc, std::string s)
{
    return digital_update_crc32(crc, reinterpret_cast<const unsigned char*>(s.data()),
                                static_cast<unsigned int>(s.size()));
}

unsigned int digital_crc32(const unsigned char* data, unsigned int len)
{
    // Empty input gives 0, the inverse of the untouched register.
    return ~digital_update_crc32(0xFFFFFFFFu, data, len);
}

unsigned int digital_crc32(std::string s)
{
    return digital_crc32(reinterpret_cast<const unsigned char*>(s.data()),
                         static_cast<unsigned int>(s.size()));
}
