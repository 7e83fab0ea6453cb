/*
 * Counts set bits without tables or state: the 8 and 16-bit versions test one bit at a time, and
 * the 64-bit version adds the 32-bit counts of its two halves.
 */
#include <sx_count_bits.h>

unsigned int sx_count_bits8(uint32_t x)
{
    unsigned int count = 0;
    for (int i = 0; i < 8; i++)
        count += (x >> i) & 1;
    return count;
}

unsigned int sx_count_bits16(uint32_t x)
{
    unsigned int count = 0;
    for (int i = 0; i < 16; i++)
        count += (x >> i) & 1;
    return count;
}

// Adds neighbouring bit fields in parallel, doubling the field width each step.
unsigned int sx_count_bits32(uint32_t x)
{
    // For x = 0xff the steps give 0xaa, 0x44, 0x08, 0x08 and 0x08, which is 8.
    x = (x & 0x55555555) + ((x >> 1) & 0x55555555);
    x = (x & 0x33333333) + ((x >> 2) & 0x33333333);
    x = (x & 0x0f0f0f0f) + ((x >> 4) & 0x0f0f0f0f);
    x = (x & 0x00ff00ff) + ((x >> 8) & 0x00ff00ff);
    x = (x & 0x0000ffff) + ((x >> 16) & 0x0000ffff);
    return x;
}

unsigned int sx_count_bits64(uint64_t x)
{
    return sx_count_bits32(static_cast<uint32_t>(x >> 32)) +
           sx_count_bits32(static_cast<uint32_t>(x));
}
