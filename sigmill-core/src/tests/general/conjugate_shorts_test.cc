/*
 * Checks conjugation, multiplication by a conjugate, and conversion between complex values and
 * interleaved shorts. Inputs mix hand-picked edge cases with random values from fixed seeds, and
 * the conversions are also chained to show that integer pairs come back unchanged. The two
 * arithmetic blocks are run on aligned and shifted buffers, with the block told which it gets.
 */
#include "converter_buffers.h"

#include <sx_complex_to_interleaved_short.h>
#include <sx_conjugate_cc.h>
#include <sx_interleaved_short_to_complex.h>
#include <sx_multiply_conjugate_cc.h>
#include <sx_types.h>
#include <sxi_interleaved_short_to_complex.h>
#include <tessel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using sxtest::run_block;
using sxtest::shifted_buffer;

TEST(ConjugateShorts, ConjugateFlipsTheImaginarySignBit)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-10, 10);
    // The last two values differ only in the sign of a zero, which the == comparison cannot see;
    // the signbit check in the loop covers them. The odd total of 517 leaves a remainder after
    // groups of any even size.
    std::vector<sx_complex> in{{1, 2}, {3, 0}, {3, -0.0f}};
    while (in.size() < 517)
        in.emplace_back(d(rng), d(rng));
    auto b = sx_make_conjugate_cc();
    EXPECT_EQ(b->name(), "conjugate_cc");
    EXPECT_EQ(b->output_multiple(), static_cast<int>(tessel_get_alignment() / 8));
    for (bool unaligned : {false, true}) {
        std::vector<sx_complex> out =
            run_block<sx_complex>(*b, in, in.size(), in.size(), unaligned);
        for (size_t k = 0; k < in.size(); k++) {
            ASSERT_EQ(out[k].real(), in[k].real());
            ASSERT_EQ(out[k].imag(), -in[k].imag());
            ASSERT_NE(std::signbit(out[k].imag()), std::signbit(in[k].imag())) << k;
        }
    }
}

TEST(ConjugateShorts, MultiplyConjugate)
{
    auto b = sx_make_multiply_conjugate_cc(2);
    EXPECT_EQ(b->name(), "sx_multiply_conjugate_cc");
    EXPECT_EQ(b->input_signature()->min_stream_count(), 2);
    EXPECT_EQ(b->input_signature()->sizeof_stream_item(0), 16);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-10, 10);
    // The second input is the conjugated one: (1+2i)(3-4i) = 11+2i. Swapping the operands gives
    // 11-2i, so the first two results also fix which input is conjugated.
    std::vector<sx_complex> x{{1, 2}, {3, 4}}, y{{3, 4}, {1, 2}};
    while (x.size() < 10) {
        x.emplace_back(d(rng), d(rng));
        y.emplace_back(d(rng), d(rng));
    }
    for (bool unaligned : {false, true}) {
        shifted_buffer<sx_complex> a(10, unaligned), c(10, unaligned), o(11, unaligned);
        std::memcpy(a.data(), x.data(), 80);
        std::memcpy(c.data(), y.data(), 80);
        // Marks the slot behind the ten results, which must survive the call.
        o.data()[10] = sx_complex(42, 42);
        std::vector<const void*> ins{a.data(), c.data()};
        std::vector<void*> outs{o.data()};
        b->set_is_unaligned(unaligned);
        EXPECT_EQ(b->work(5, ins, outs), 5); // vlen 2: 10 elements
        std::vector<sx_complex> out = o.vec();
        // These products are small integers and exact in float, so they are compared exactly; the
        // random ones get a tolerance.
        EXPECT_EQ(out[0], sx_complex(11, 2));
        EXPECT_EQ(out[1], sx_complex(11, -2));
        for (int k = 0; k < 10; k++) {
            const float re = x[k].real() * y[k].real() + x[k].imag() * y[k].imag();
            const float im = x[k].imag() * y[k].real() - x[k].real() * y[k].imag();
            EXPECT_NEAR(out[k].real(), re, 1e-4) << k;
            EXPECT_NEAR(out[k].imag(), im, 1e-4) << k;
        }
        EXPECT_EQ(out[10], sx_complex(42, 42));
    }
}

TEST(ConjugateShorts, ComplexToShortsRoundsAndSaturates)
{
    auto b = sx_make_complex_to_interleaved_short();
    EXPECT_EQ(b->name(), "sx_complex_to_interleaved_short");
    // The output is requested in multiples of 2 because each complex value yields two shorts,
    // which must not be split between calls.
    EXPECT_EQ(b->output_multiple(), 2);
    EXPECT_EQ(b->relative_rate(), 2.0);
    // Halves go to the even neighbour, so 0.5 gives 0 while 1.5 and 2.5 both give 2. Values beyond
    // the range of a short stop at its ends, infinity included, and NaN becomes 0.
    const std::vector<sx_complex> in{{1.4f, -2.6f},  {0.5f, 1.5f},          {2.5f, -2.5f},
                                     {32768, 0},     {-32768.6f, 32767.4f}, {1e10f, -1e10f},
                                     {NAN, INFINITY}};
    std::vector<short> out = run_block<short>(*b, in, 2 * in.size(), 2 * in.size(), false);
    EXPECT_EQ(out, (std::vector<short>{1, -3, 0, 2, 2, -2, 32767, 0, -32768, 32767, 32767, -32768,
                                       0, 32767}));
}

TEST(ConjugateShorts, ShortsToComplexAndBack)
{
    auto b = sx_make_interleaved_short_to_complex();
    EXPECT_EQ(b->name(), "sx_interleaved_short_to_complex");
    EXPECT_EQ(b->relative_rate(), 0.5);
    std::vector<short> in{100, -200, -32768, 32767};
    std::vector<sx_complex> out = run_block<sx_complex>(*b, in, 2, 2, false);
    EXPECT_EQ(out[0], sx_complex(100, -200));
    EXPECT_EQ(out[1], sx_complex(-32768, 32767));

    // Every integer pair in range survives the round trip.
    std::vector<sx_complex> values;
    // The second part, -1 - v, mirrors the range, so v = -32768 is paired with 32767. Steps of 7
    // end at 32766, which is why the pair with the opposite extremes is added after the loop. A
    // float holds each of these integers exactly.
    for (int v = -32768; v <= 32767; v += 7)
        values.emplace_back(static_cast<float>(v), static_cast<float>(-1 - v));
    values.emplace_back(32767, -32768);
    auto to_shorts = sx_make_complex_to_interleaved_short();
    std::vector<short> shorts =
        run_block<short>(*to_shorts, values, 2 * values.size(), 2 * values.size(), false);
    std::vector<sx_complex> back =
        run_block<sx_complex>(*b, shorts, values.size(), values.size(), false);
    EXPECT_EQ(back, values);

    // An odd last integer is left unread.
    const short odd[] = {1, 2, 3};
    sx_complex o[2] = {{42, 42}, {42, 42}};
    // The count is in shorts: the first two form one value and the third has no partner, so o[1]
    // keeps its marker.
    sxi_interleaved_short_to_complex(odd, o, 3);
    EXPECT_EQ(o[0], sx_complex(1, 2));
    EXPECT_EQ(o[1], sx_complex(42, 42));
}
