#include "pageri_bch3221.h"
#include "pageri_deinterleave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

int identity(int&)
{
    return 0;
}

} // namespace

// One block with a corrector that changes nothing.
TEST(Deinterleave, WordsFromOneBlockWithIdentityCorrector)
{
    struct Case {
        int one_bit; // index of the only 1 bit, or -1
        std::vector<int> want;
    } cases[] = {
        {-1, std::vector<int>(8, 0x1FFFFF)},
        {0, {0x1FFFFE, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF}},
        {8 * 20 + 5,
         {0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x1FFFFF, 0x0FFFFF, 0x1FFFFF, 0x1FFFFF}},
        {8 * 21 + 3, std::vector<int>(8, 0x1FFFFF)}, // the 22nd bit of word 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.one_bit);
        std::vector<unsigned char> in(256, 0);
        if (c.one_bit >= 0)
            in[c.one_bit] = 1;
        uint32_t acc[8] = {};
        int out[8];
        pageri_deinterleave_block(in.data(), acc, out, identity);
        EXPECT_EQ(c.want, std::vector<int>(out, out + 8));
        if (c.one_bit >= 0) {
            EXPECT_EQ(1u << (31 - c.one_bit / 8), acc[c.one_bit % 8]);
        }
    }
}

TEST(Deinterleave, RealCorrectorRepairsAFlippedBit)
{
    std::vector<unsigned char> in(256, 0);
    in[0] = 1; // one wrong bit in the all-zero word 0
    uint32_t acc[8] = {};
    int out[8];
    pageri_deinterleave_block(in.data(), acc, out, pageri_bch3221);
    EXPECT_EQ(std::vector<int>(8, 0x1FFFFF), std::vector<int>(out, out + 8));
    EXPECT_EQ(0x80000000u, acc[0]); // the accumulator keeps the word as received
}
