/*
 * Checks the FLEX mode table, the lookup by sync code, the digit and page type strings, and the
 * two bit reversal helpers. Expected values are written out by hand, except in the byte and word
 * sweep, which compares against vectors from a Python script. The tests share no state, so they
 * can run in any order.
 */
#include "flex_modes.h"
#include "pageri_util.h"

#include <gtest/gtest.h>
#include <oracle.h>

#include <cstdint>
#include <cstring>
#include <string>

TEST(FlexModes, TableHoldsTheFourModes)
{
    struct Row {
        uint32_t sync;
        int baud, levels;
    } rows[] = {
        {0x870C78F3, 1600, 2}, {0xB0684F97, 1600, 4}, {0xDEA0215F, 3200, 4}, {0x4C7CB383, 3200, 4}};
    // An assertion, not an expectation: a longer table would make the loop below read past the
    // four rows.
    ASSERT_EQ(4, num_flex_modes);
    for (int i = 0; i < num_flex_modes; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].sync, flex_modes[i].sync);
        EXPECT_EQ(rows[i].baud, flex_modes[i].baud);
        EXPECT_EQ(rows[i].levels, flex_modes[i].levels);
        // The low half of every code is the complement of its high half.
        EXPECT_EQ(flex_modes[i].sync & 0xFFFF, (~flex_modes[i].sync >> 16) & 0xFFFF);
    }
}

TEST(FlexModes, FindFlexModeNeedsAllThirtyTwoBits)
{
    // Near misses must fail as well as absent codes: 0x870C78F2 differs from mode 0 in its lowest
    // bit only, and the XOR turns mode 1's code into 0x30684F97.
    struct Case {
        uint32_t sync;
        int mode;
    } cases[] = {{0x870C78F3, 0}, {0xB0684F97, 1},  {0xDEA0215F, 2},
                 {0x4C7CB383, 3}, {0x870C78F2, -1}, {0x0B0684F97 ^ 0x80000000u, -1},
                 {0, -1},         {0xFFFFFFFF, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.mode, find_flex_mode(static_cast<int>(c.sync))) << std::hex << c.sync;
    // Tries the 128 words that lie one bit away from a valid code. The lookup has no error
    // tolerance of its own, so a caller that accepts damaged codes has to allow for that itself.
    for (int m = 0; m < num_flex_modes; m++)
        for (int b = 0; b < 32; b++)
            EXPECT_EQ(-1, find_flex_mode(static_cast<int>(flex_modes[m].sync ^ (1u << b))));
}

TEST(FlexModes, DigitAndPageTypeNames)
{
    // Sixteen characters, one for each value of a four-bit digit; the length check comes first
    // because the string is indexed below.
    EXPECT_EQ(16u, strlen(flex_bcd));
    EXPECT_STREQ("0123456789 U -][", flex_bcd);
    EXPECT_EQ('U', flex_bcd[11]);
    EXPECT_EQ(' ', flex_bcd[10]);
    const char* names[] = {"ENC", "UNK", "TON", "NUM", "SPN", "ALN", "BIN", "NNM"};
    for (int t = 0; t < 8; t++)
        EXPECT_STREQ(names[t], flex_page_desc[t]);
}

TEST(FlexBits, ReversalMatchesPythonForEveryByteAndRandomWords)
{
    // The script has to run before the reads below, which pick up its vectors.
    sxtest::run_oracle("bit_reverse.py");
    std::vector<uint8_t> rev8 = sxtest::read_vector<uint8_t>("rev8.u8");
    ASSERT_EQ(256u, rev8.size());
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(rev8[b], pageri_reverse_bits8(static_cast<unsigned char>(b))) << b;
    std::vector<uint32_t> words = sxtest::read_vector<uint32_t>("words.u32");
    std::vector<uint32_t> want = sxtest::read_vector<uint32_t>("words_rev.u32");
    ASSERT_EQ(words.size(), want.size());
    for (size_t i = 0; i < words.size(); i++)
        EXPECT_EQ(want[i], static_cast<uint32_t>(pageri_reverse_bits32(static_cast<int>(words[i]))))
            << std::hex << words[i];
}

TEST(FlexBits, KnownReversals)
{
    struct Case {
        // For example 0x84 is 10000100, which reads backwards as 00100001, or 0x21.
        unsigned char in, out;
    } bytes[] = {{0x01, 0x80}, {0xF0, 0x0F}, {0x84, 0x21}, {0x00, 0x00}, {0xFF, 0xFF}};
    for (const Case& c : bytes)
        EXPECT_EQ(c.out, pageri_reverse_bits8(c.in));
    // Bit 0 lands in the sign bit, so the int result is negative; callers that compare or shift it
    // should cast to unsigned first.
    EXPECT_EQ(static_cast<int>(0x80000000u), pageri_reverse_bits32(1));
    EXPECT_LT(pageri_reverse_bits32(1), 0);
    // Reversing a word reverses the byte order and the bits in each byte: F3, 78, 0C, 87 become
    // CF, 1E, 30, E1.
    EXPECT_EQ(0xCF1E30E1u,
              static_cast<uint32_t>(pageri_reverse_bits32(static_cast<int>(0x870C78F3u))));
}
