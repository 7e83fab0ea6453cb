/*
 * Checks the blocks that take complex streams apart into parts, magnitudes and angles, and the one
 * that joins floats into complex values. One set of inputs goes through aligned and shifted
 * buffers, since the blocks are told which kind they get and must give matching results. Each
 * result is compared with the same formula evaluated on the input, and marker values of 42 show
 * slots that must stay unwritten.
 */
#include "converter_buffers.h"

#include <sx_complex_to_arg.h>
#include <sx_complex_to_float.h>
#include <sx_complex_to_imag.h>
#include <sx_complex_to_mag.h>
#include <sx_complex_to_mag_squared.h>
#include <sx_complex_to_real.h>
#include <sx_float_to_complex.h>
#include <sx_types.h>
#include <tessel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

using sxtest::run_block;
using sxtest::shifted_buffer;

namespace {

// The first five values are fixed so that tests can refer to them by index: a 3-4-5 triangle,
// zero, and signed zeros in either part. Since they are always present, an n below 5 still returns
// five values.
std::vector<sx_complex> random_complex(size_t n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1000.0f, 1000.0f);
    std::vector<sx_complex> v{{3, 4}, {0, 0}, {-0.0f, 1}, {0, -0.0f}, {-5, 12}};
    while (v.size() < n)
        v.emplace_back(d(rng), d(rng));
    return v;
}

// One work call with two float outputs (or one when two is false).
std::vector<std::vector<float>> split(sx_sync_block& b, const std::vector<sx_complex>& in, bool two,
                                      bool unaligned)
{
    // The buffers' placement and the flag set on the block come from the same argument, so the
    // block is never told that shifted data is aligned.
    shifted_buffer<sx_complex> ib(in.size(), unaligned);
    std::memcpy(ib.data(), in.data(), in.size() * sizeof(sx_complex));
    shifted_buffer<float> o0(in.size() + 1, unaligned), o1(in.size() + 1, unaligned);
    // Both outputs are filled with 42 and both are returned, even when just one is connected, so
    // the caller can see that the other was left alone.
    std::fill_n(o0.data(), in.size() + 1, 42.0f);
    std::fill_n(o1.data(), in.size() + 1, 42.0f);
    std::vector<const void*> ins{ib.data()};
    std::vector<void*> outs{o0.data()};
    if (two)
        outs.push_back(o1.data());
    b.set_is_unaligned(unaligned);
    EXPECT_EQ(b.work(static_cast<int>(in.size()), ins, outs), static_cast<int>(in.size()));
    return {o0.vec(), o1.vec()};
}

} // namespace

TEST(ComplexSplit, PartsMagnitudesAndAnglesOnAlignedAndUnalignedCalls)
{
    // 1001 is odd, so processing in groups of 2, 4 or 8 leaves a remainder that has to be handled
    // separately.
    const std::vector<sx_complex> in = random_complex(1001);
    const size_t n = in.size();
    for (bool unaligned : {false, true}) {
        SCOPED_TRACE(unaligned ? "unaligned" : "aligned");
        std::vector<float> re = run_block<float>(*sx_make_complex_to_real(1), in, n, n, unaligned);
        std::vector<float> im = run_block<float>(*sx_make_complex_to_imag(1), in, n, n, unaligned);
        std::vector<float> mag = run_block<float>(*sx_make_complex_to_mag(1), in, n, n, unaligned);
        std::vector<float> pow =
            run_block<float>(*sx_make_complex_to_mag_squared(1), in, n, n, unaligned);
        std::vector<float> arg = run_block<float>(*sx_make_complex_to_arg(1), in, n, n, unaligned);
        auto both = split(*sx_make_complex_to_float(1), in, true, unaligned);
        auto one = split(*sx_make_complex_to_float(1), in, false, unaligned);
        for (size_t k = 0; k < n; k++) {
            // The parts are compared as bytes below because -0.0f == 0.0f is true, which would
            // hide a lost sign in entries 2 and 3.
            const float x = in[k].real(), y = in[k].imag();
            // Parts are copied bit for bit, signed zeros included.
            ASSERT_EQ(std::memcmp(&re[k], &x, 4), 0) << k;
            ASSERT_EQ(std::memcmp(&im[k], &y, 4), 0) << k;
            ASSERT_EQ(std::memcmp(&both[0][k], &x, 4), 0) << k;
            ASSERT_EQ(std::memcmp(&both[1][k], &y, 4), 0) << k;
            ASSERT_EQ(std::memcmp(&one[0][k], &x, 4), 0) << k;
            ASSERT_EQ(one[1][k], 42.0f) << k; // the second output is not written
            // Exact equality needs both sides to round alike, so the test keeps one order, y * y
            // first. A fused multiply-add on one side could already change the last bit.
            ASSERT_EQ(pow[k], y * y + x * x) << k;
            ASSERT_EQ(mag[k], std::sqrt(y * y + x * x)) << k;
            // The angle gets a tolerance, unlike the power and magnitude, so an approximation of
            // atan2 is accepted here.
            ASSERT_NEAR(arg[k], std::atan2(y, x), 1e-5) << k;
        }
        // Entry 0 is (3, 4), giving magnitude 5 and power 25. Entry 1 is zero, whose angle must be
        // 0, and entry 2 is (-0.0, 1), whose angle is a quarter turn.
        EXPECT_EQ(mag[0], 5.0f);
        EXPECT_EQ(mag[1], 0.0f);
        EXPECT_EQ(pow[0], 25.0f);
        EXPECT_EQ(arg[1], 0.0f);
        EXPECT_NEAR(arg[2], 1.5707964f, 2e-6);
    }
}

TEST(ComplexSplit, VectorItemsAreFlatRuns)
{
    const std::vector<sx_complex> in = random_complex(40);
    // With vectors of 4, the 40 values are 10 items; a block that counted items as single values
    // would stop after 10.
    std::vector<float> re = run_block<float>(*sx_make_complex_to_real(4), in, 40, 10, false);
    std::vector<float> mag = run_block<float>(*sx_make_complex_to_mag(4), in, 40, 10, true);
    for (int k = 0; k < 40; k++) {
        EXPECT_EQ(re[k], in[k].real());
        EXPECT_EQ(mag[k], std::sqrt(in[k].imag() * in[k].imag() + in[k].real() * in[k].real()))
            << k;
    }
}

TEST(ComplexSplit, FloatToComplexJoinsOneOrTwoStreams)
{
    auto b = sx_make_float_to_complex(1);
    EXPECT_EQ(b->name(), "sx_float_to_complex");
    EXPECT_EQ(b->output_multiple(), 1);
    std::vector<float> a{2.5f, 1.0f}, c{-0.0f, -1.0f};
    std::vector<sx_complex> out(2);
    std::vector<const void*> ins{a.data()};
    std::vector<void*> outs{out.data()};
    // With one input connected the imaginary part is filled with zero, and the signbit check makes
    // sure it is a positive one.
    EXPECT_EQ(b->work(2, ins, outs), 2);
    EXPECT_EQ(out[0], sx_complex(2.5f, 0.0f));
    EXPECT_FALSE(std::signbit(out[0].imag()));
    // Adding a second input to the same block changes the result of the next call, so the number
    // of inputs is taken from each call. The -0.0f in c must keep its sign.
    ins.push_back(c.data());
    EXPECT_EQ(b->work(2, ins, outs), 2);
    EXPECT_EQ(out[1], sx_complex(1.0f, -1.0f));
    EXPECT_TRUE(std::signbit(out[0].imag()));

    // vlen 3: 12 values for 4 items.
    auto v = sx_make_float_to_complex(3);
    std::vector<float> r(12), i(12);
    for (int k = 0; k < 12; k++) {
        r[k] = k;
        i[k] = -k;
    }
    // The thirteenth element lies behind the 4 * 3 = 12 values and must still be 42 afterwards.
    std::vector<sx_complex> o(13, sx_complex(42, 42));
    std::vector<const void*> vi{r.data(), i.data()};
    std::vector<void*> vo{o.data()};
    EXPECT_EQ(v->work(4, vi, vo), 4);
    for (int k = 0; k < 12; k++)
        EXPECT_EQ(o[k], sx_complex(k, -k));
    EXPECT_EQ(o[12], sx_complex(42, 42));
}

TEST(ComplexSplit, NamesSignaturesAndAlignment)
{
    // This is the number of floats in one aligned stretch, for example 8 for an alignment of 32
    // bytes. It does not shrink with the vector length of 2 used in the cases.
    const int multiple = static_cast<int>(tessel_get_alignment() / 4);
    struct {
        sx_block_sptr b;
        const char* name;
        int max_out;
    } cases[] = {
        {sx_make_complex_to_float(2), "complex_to_float", 2},
        {sx_make_complex_to_real(2), "complex_to_real", 1},
        {sx_make_complex_to_imag(2), "complex_to_imag", 1},
        {sx_make_complex_to_mag(2), "complex_to_mag", 1},
        {sx_make_complex_to_mag_squared(2), "complex_to_mag_squared", 1},
        {sx_make_complex_to_arg(2), "complex_to_arg", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.b->name(), c.name);
        // Two complex values of 8 bytes make 16 bytes per input item, and two floats make 8 per
        // output item.
        EXPECT_EQ(c.b->input_signature()->sizeof_stream_item(0), 16) << c.name;
        EXPECT_EQ(c.b->output_signature()->sizeof_stream_item(0), 8) << c.name;
        EXPECT_EQ(c.b->output_signature()->max_stream_count(), c.max_out) << c.name;
        EXPECT_EQ(c.b->output_multiple(), multiple) << c.name;
    }
    EXPECT_THROW(sx_make_complex_to_mag(0), std::invalid_argument);
}
