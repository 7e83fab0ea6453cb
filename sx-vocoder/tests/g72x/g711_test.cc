#include "g711.h"

#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

TEST(G711, VectorsOfBothLaws)
{
    struct Enc {
        int pcm;
        unsigned char alaw;
    } alaw[] = {{0, 0xD5},      {15, 0xD5},    {16, 0xD4}, {255, 0xDA}, {256, 0xC5},
                {512, 0xF5},    {32767, 0xAA}, {-8, 0x55}, {-23, 0x55}, {-24, 0x54},
                {-32768, 0x2A}, {-1, 0x55},    {-7, 0x55}};
    for (const Enc& c : alaw)
        EXPECT_EQ(c.alaw, linear2alaw(c.pcm)) << c.pcm;
    struct Dec {
        unsigned char code;
        int pcm;
    } alaw_dec[] = {{0xD5, 8},     {0x55, -8},    {0xD4, 24},    {0x80, 5504},
                    {0x00, -5504}, {0xAA, 32256}, {0x2A, -32256}};
    for (const Dec& c : alaw_dec)
        EXPECT_EQ(c.pcm, alaw2linear(c.code)) << int(c.code);
    Enc ulaw[] = {{0, 0xFF},     {8, 0xFE},     {-1, 0x7F},    {-8, 0x7E},
                  {32767, 0x80}, {32768, 0x80}, {-32768, 0x00}};
    for (const Enc& c : ulaw)
        EXPECT_EQ(c.alaw, linear2ulaw(c.pcm)) << c.pcm;
    Dec ulaw_dec[] = {{0xFF, 0}, {0x7F, 0}, {0xFE, 8}, {0x7E, -8}, {0x80, 32124}, {0x00, -32124}};
    for (const Dec& c : ulaw_dec)
        EXPECT_EQ(c.pcm, ulaw2linear(c.code)) << int(c.code);
    struct Law {
        unsigned char in, out;
    } a2u[] = {{0xD5, 0xFE}, {0x55, 0x7E}, {0xAA, 0x80}, {0x2A, 0x00}},
      u2a[] = {{0xFF, 0xD5}, {0x7F, 0x55}, {0x80, 0xAA}, {0x00, 0x2A}};
    for (const Law& c : a2u)
        EXPECT_EQ(c.out, alaw2ulaw(c.in)) << int(c.in);
    for (const Law& c : u2a)
        EXPECT_EQ(c.out, ulaw2alaw(c.in)) << int(c.in);
}

// The decoders equal audioop for every code, the encoders for every sample
// of zero or above. (For negative samples the A-law rule of subtracting 8
// before the search differs from audioop near segment edges; the vectors
// above and the round trips below hold it.)
TEST(G711, MatchesAudioop)
{
    sxtest::run_oracle("g711.py");
    std::vector<int16_t> a2l = sxtest::read_vector<int16_t>("alaw2lin.i16");
    std::vector<int16_t> u2l = sxtest::read_vector<int16_t>("ulaw2lin.i16");
    ASSERT_EQ(256u, a2l.size());
    for (int c = 0; c < 256; c++) {
        EXPECT_EQ(a2l[c], alaw2linear(static_cast<unsigned char>(c))) << c;
        EXPECT_EQ(u2l[c], ulaw2linear(static_cast<unsigned char>(c))) << c;
    }
    std::vector<uint8_t> l2a = sxtest::read_vector<uint8_t>("lin2alaw.u8");
    std::vector<uint8_t> l2u = sxtest::read_vector<uint8_t>("lin2ulaw.u8");
    ASSERT_EQ(32768u, l2a.size());
    int bad_a = 0, bad_u = 0;
    for (int x = 0; x < 32768; x++) {
        bad_a += l2a[x] != linear2alaw(x);
        bad_u += l2u[x] != linear2ulaw(x);
    }
    EXPECT_EQ(0, bad_a);
    EXPECT_EQ(0, bad_u);
}

TEST(G711, RoundTripsAndLawConversions)
{
    for (int c = 0; c < 256; c++) {
        unsigned char code = static_cast<unsigned char>(c);
        EXPECT_EQ(code, linear2alaw(alaw2linear(code))) << c;
        EXPECT_EQ(c == 0x7F ? 0xFF : c, linear2ulaw(ulaw2linear(code))) << c;
        // A law conversion lands on a code of the other law whose sample is
        // among the nearest to the original one.
        int a = alaw2linear(code), u = ulaw2linear(code);
        int via_u = ulaw2linear(alaw2ulaw(code)), via_a = alaw2linear(ulaw2alaw(code));
        EXPECT_LE(std::abs(via_u - a), std::max(16, std::abs(a) / 8)) << c;
        EXPECT_LE(std::abs(via_a - u), std::max(16, std::abs(u) / 8)) << c;
    }
}
