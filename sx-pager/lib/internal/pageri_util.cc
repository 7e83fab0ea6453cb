#include "pageri_util.h"

#include <cstdint>

// Spreads five copies of the byte so that the mask picks each bit once at
// its mirrored place in one of five 10-bit groups; the remainder modulo 1023
// adds the groups together.
unsigned char pageri_reverse_bits8(unsigned char b)
{
    return static_cast<unsigned char>(((b * 0x0202020202ULL) & 0x010884422010ULL) % 1023);
}

int pageri_reverse_bits32(int w)
{
    uint32_t u = static_cast<uint32_t>(w);
    uint32_t r = uint32_t(pageri_reverse_bits8(u & 0xFF)) << 24 |
                 uint32_t(pageri_reverse_bits8((u >> 8) & 0xFF)) << 16 |
                 uint32_t(pageri_reverse_bits8((u >> 16) & 0xFF)) << 8 |
                 uint32_t(pageri_reverse_bits8((u >> 24) & 0xFF));
    return static_cast<int>(r);
}
