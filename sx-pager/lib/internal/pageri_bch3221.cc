#include "pageri_bch3221.h"

#include <array>
#include <cstdint>

namespace {

const uint32_t generator = 0x769; // x^10 + x^9 + x^8 + x^6 + x^5 + x^3 + 1

uint32_t syndrome_of(uint32_t word)
{
    uint32_t v = word >> 1;
    for (int b = 30; b >= 10; b--)
        if (v & (uint32_t(1) << b))
            v ^= generator << (b - 10);
    uint32_t parity = word;
    parity ^= parity >> 16;
    parity ^= parity >> 8;
    parity ^= parity >> 4;
    parity ^= parity >> 2;
    parity ^= parity >> 1;
    return (v & 0x3FF) | ((parity & 1) << 10);
}

// Error pattern of weight one or two for each syndrome, 0 where none has it.
// The syndromes of all such patterns are distinct (distance 6).
struct error_table {
    std::array<uint32_t, 2048> pattern{};
    error_table()
    {
        for (int a = 0; a < 32; a++) {
            uint32_t ea = uint32_t(1) << a;
            pattern[syndrome_of(ea)] = ea;
            for (int b = a + 1; b < 32; b++) {
                uint32_t e = ea | (uint32_t(1) << b);
                pattern[syndrome_of(e)] = e;
            }
        }
    }
};

const error_table& table()
{
    static const error_table t;
    return t;
}

} // namespace

int pageri_bch3221_syndrome(int data)
{
    return static_cast<int>(syndrome_of(uint32_t(data)));
}

int pageri_bch3221(int& data)
{
    uint32_t s = syndrome_of(static_cast<uint32_t>(data));
    if (s == 0)
        return 0;
    uint32_t e = table().pattern[s];
    if (e == 0)
        return -1;
    data = static_cast<int>(static_cast<uint32_t>(data) ^ e);
    return (e & (e - 1)) ? 2 : 1;
}
