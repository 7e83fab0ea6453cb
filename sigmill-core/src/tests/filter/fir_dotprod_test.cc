// Reference block dot products and the 16-byte aligned allocators.

#include <dotprod_generic.h>
#include <malloc16.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

TEST(FirDotprod, BlockSumsMatchHandComputedValues)
{
    // The last argument counts blocks, not items. One block here is four shorts: 5 + 12 + 21 + 32
    // = 70.
    const short si[4] = {1, 2, 3, 4}, st[4] = {5, 6, 7, 8};
    EXPECT_EQ(short_dotprod_generic(si, st, 1), 70);

    // Two blocks of four floats cover the eight items.
    const float fi[8] = {1, 2, 3, 4, 5, 6, 7, 8}, ft[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(float_dotprod_generic(fi, ft, 2), 8 + 14 + 18 + 20 + 20 + 18 + 14 + 8);

    // Positions marked 9999 are skipped by the block layout.
    const short ci[4] = {2, 3, 9999, 9999};
    // Of each block, two shorts and two complex taps count: real 2 * 1 + 3 * 100 = 302, imaginary
    // 2 * 10 + 3 * 1000 = 3020.
    const float ct[8] = {1, 10, 100, 1000, 9999, 9999, 9999, 9999};
    float r[2];
    complex_dotprod_generic(ci, ct, 1, r);
    EXPECT_EQ(r[0], 302);
    EXPECT_EQ(r[1], 3020);

    // (1+2i)(3+4i) + (5+6i)(7+8i) = (-5+10i) + (-13+82i)
    const float cci[16] = {1, 2, 5, 6, 9999, 9999, 9999, 9999, 0, 1, 0, 0, 9999, 9999, 9999, 9999};
    // The second block starts at index 8 and holds i times i, which must stay unread while the
    // count is 1.
    const float cct[16] = {3, 4, 7, 8, 9999, 9999, 9999, 9999, 0, 1, 0, 0, 9999, 9999, 9999, 9999};
    ccomplex_dotprod_generic(cci, cct, 1, r);
    EXPECT_EQ(r[0], -18);
    EXPECT_EQ(r[1], 92);
    // The result is overwritten, not accumulated: adding to the old r would give -37 instead of
    // -19.
    ccomplex_dotprod_generic(cci, cct, 2, r); // adds i * i = -1
    EXPECT_EQ(r[0], -19);
    EXPECT_EQ(r[1], 92);
}

TEST(FirDotprod, ShortLanesWrapModulo2To32)
{
    // Each lane gets 32767 * 32767 per block; 3 blocks overflow a lane.
    std::vector<short> v(12, 32767);
    // One lane sums to 3221028867, beyond the signed 32-bit maximum of 2147483647. The 64-bit
    // arithmetic keeps the expectation itself from overflowing.
    const int64_t lane = int64_t(32767) * 32767 * 3;
    // The unsigned cast reduces modulo 2^32, so 12884115468 becomes 4294180876.
    const uint32_t want = static_cast<uint32_t>(4 * lane);
    EXPECT_EQ(static_cast<uint32_t>(short_dotprod_generic(v.data(), v.data(), 3)), want);
}

TEST(FirDotprod, ZeroBlocksReadNothingAndGiveZero)
{
    // The sevens make sure that the zeros are written by the call and were not there before.
    float r[2] = {7, 7};
    EXPECT_EQ(float_dotprod_generic(nullptr, nullptr, 0), 0.0f);
    EXPECT_EQ(short_dotprod_generic(nullptr, nullptr, 0), 0);
    complex_dotprod_generic(nullptr, nullptr, 0, r);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1], 0.0f);
    r[0] = r[1] = 7;
    ccomplex_dotprod_generic(nullptr, nullptr, 0, r);
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1], 0.0f);
}

TEST(FirAlignedAlloc, BlocksAreSixteenByteAlignedAndWritable)
{
    // Sizes lie on both sides of the 16-byte step, and size 0 must still give a pointer that can
    // be freed.
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(1000)}) {
        void* p = malloc16Align(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        std::memset(p, 0xab, size);
        free16Align(p);
    }
    unsigned char* z = static_cast<unsigned char*>(calloc16Align(4, 8));
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(z) % 16, 0u);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(z[i], 0) << i;
    free16Align(z);
    free16Align(nullptr);
}

TEST(FirAlignedAlloc, SizesThatCannotBeRepresentedGiveNull)
{
    const size_t max = std::numeric_limits<size_t>::max();
    EXPECT_EQ(malloc16Align(max), nullptr);
    EXPECT_EQ(malloc16Align(max - 30), nullptr);
    // The true product exceeds size_t, and either argument may be the large one.
    EXPECT_EQ(calloc16Align(max / 2, 3), nullptr);
    EXPECT_EQ(calloc16Align(3, max / 2), nullptr);
}

} // namespace
