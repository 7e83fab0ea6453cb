// Conversion, deinterleaving and interleaving kernels against numpy, and
// their edge cases.

#include "kernel_check.h"

#include <cfenv>
#include <cmath>
#include <limits>

using namespace tessel_test;

// Checks number conversions and the splitting and joining of complex arrays, first against
// reference vectors and then on values chosen to expose rounding, saturation and scaling. The
// reference tests pass each kernel to a helper that fits its shape: one output or two, with or
// without a scalar. The hand-written tests call the kernels directly on small arrays. One of them
// changes the floating-point rounding mode, which is state shared with whatever runs later on the
// thread, and so has to put it back.
TEST(ConversionKernels, MatchNumpy)
{
    reference ref("convert", test_prefix());
    check_unary(ref, "64f_convert_32f", both(tessel_64f_convert_32f_a, tessel_64f_convert_32f_u),
                exact);
    check_unary(ref, "32f_convert_64f", both(tessel_32f_convert_64f_a, tessel_32f_convert_64f_u),
                exact);
    check_unary_scalar(ref, "16i_s32f_convert_32f",
                       both(tessel_16i_s32f_convert_32f_a, tessel_16i_s32f_convert_32f_u), exact);
    check_unary_scalar(ref, "8i_s32f_convert_32f",
                       both(tessel_8i_s32f_convert_32f_a, tessel_8i_s32f_convert_32f_u), exact);
    check_unary_scalar(ref, "32i_s32f_convert_32f",
                       both(tessel_32i_s32f_convert_32f_a, tessel_32i_s32f_convert_32f_u), exact);
    check_unary_scalar(ref, "32f_s32f_convert_8i",
                       both(tessel_32f_s32f_convert_8i_a, tessel_32f_s32f_convert_8i_u), exact);
    check_unary_scalar(ref, "32f_s32f_convert_16i",
                       both(tessel_32f_s32f_convert_16i_a, tessel_32f_s32f_convert_16i_u), exact);
    check_unary_scalar(ref, "32f_s32f_convert_32i",
                       both(tessel_32f_s32f_convert_32i_a, tessel_32f_s32f_convert_32i_u), exact);
    check_unary(ref, "8i_convert_16i", both(tessel_8i_convert_16i_a, tessel_8i_convert_16i_u),
                exact);
    check_unary(ref, "16i_convert_8i", both(tessel_16i_convert_8i_a, tessel_16i_convert_8i_u),
                exact);
}

namespace {

// One row drives all three integer conversions with the same product in × scale, so a row shows
// side by side how their rounding and limits differ.
struct float_case {
    float in;
    float scale;
    int expected_8i;  // by 32f_s32f_convert_8i
    int expected_16i; // by 32f_s32f_convert_16i
    // Wider than the 32-bit result because the lowest value is written as a minus sign before
    // 2147483648, which does not fit in an int.
    long long expected_32i;
};

} // namespace

// The 8-bit conversion truncates, the 16-bit one rounds to nearest even, the
// 32-bit one truncates; all saturate and take not-a-number to 0.
TEST(ConversionKernels, LimitsAndRounding)
{
    const float qnan = std::numeric_limits<float>::quiet_NaN();
    // Dividing by 32768 and multiplying back is exact in float, so those rows hit true halves: 1.5
    // gives 1, 2 and 1, while 2.5 gives 2 in all three because the tie goes to the even number.
    // 0.99 × 128 = 126.72 gives 126, 127 and 126. The scale 2147483648 is 2^31, one above the
    // 32-bit maximum, which float itself cannot represent.
    const float_case cases[] = {
        {1.0f, 32768.0f, 127, 32767, 32768},
        {-1.0f, 32768.0f, -128, -32768, -32768},
        {0.5f / 32768.0f, 32768.0f, 0, 0, 0},
        {1.5f / 32768.0f, 32768.0f, 1, 2, 1},
        {2.5f / 32768.0f, 32768.0f, 2, 2, 2},
        {-2.5f / 32768.0f, 32768.0f, -2, -2, -2},
        {0.99f, 128.0f, 126, 127, 126},
        {1.5f, 128.0f, 127, 192, 192},
        {-2.0f, 128.0f, -128, -256, -256},
        {1.0f, 2147483648.0f, 127, 32767, 2147483647},
        {-1.0f, 2147483648.0f, -128, -32768, -2147483648LL},
        {10.0f, 2147483648.0f, 127, 32767, 2147483647},
        {-10.0f, 2147483648.0f, -128, -32768, -2147483648LL},
        {qnan, 1.0f, 0, 0, 0},
    };
    for (const float_case& c : cases) {
        // to_string prints six decimals, just enough to tell the small inputs apart: 0.5 / 32768
        // shows as 0.000015 and 1.5 / 32768 as 0.000046.
        SCOPED_TRACE(std::to_string(c.in) + " x " + std::to_string(c.scale));
        int8_t o8[2];
        int16_t o16[2];
        int32_t o32[2];
        // Slot 0 takes the result of the _a form and slot 1, one element further on, that of the
        // _u form. The loop below holds both to the same expected value.
        tessel_32f_s32f_convert_8i_a(o8, &c.in, c.scale, 1);
        tessel_32f_s32f_convert_8i_u(o8 + 1, &c.in, c.scale, 1);
        tessel_32f_s32f_convert_16i_a(o16, &c.in, c.scale, 1);
        tessel_32f_s32f_convert_16i_u(o16 + 1, &c.in, c.scale, 1);
        tessel_32f_s32f_convert_32i_a(o32, &c.in, c.scale, 1);
        tessel_32f_s32f_convert_32i_u(o32 + 1, &c.in, c.scale, 1);
        for (int v = 0; v < 2; v++) {
            EXPECT_EQ(o8[v], c.expected_8i);
            EXPECT_EQ(o16[v], c.expected_16i);
            EXPECT_EQ(o32[v], c.expected_32i);
        }
    }

    // The conversion keeps the high byte. 255 is 0x00FF and gives 0, where saturation would give
    // 127 and keeping the low byte -1. -1 is 0xFFFF and stays -1, where dividing by 256 towards
    // zero would give 0.
    const int16_t shorts[3] = {-1, 255, -32768};
    int8_t high[3];
    tessel_16i_convert_8i_u(high, shorts, 3);
    EXPECT_EQ(high[0], -1);
    EXPECT_EQ(high[1], 0);
    EXPECT_EQ(high[2], -128);
}

TEST(ConversionKernels, SixteenBitRoundingFollowsTheCurrentMode)
{
    // Under the default mode both halves would go to the even 0. Rounding upwards takes 0.5 to 1
    // and leaves -0.5 at 0, so the first value proves that the mode is obeyed.
    const float in[2] = {0.5f, -0.5f};
    int16_t out[2];
    // fesetround returns 0 on success. If the mode cannot be set, the test ends here with the old
    // mode still in force.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    tessel_32f_s32f_convert_16i_u(out, in, 1.0f, 2);
    // Restored before the expectations, so that neither they nor later tests run with upward
    // rounding.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
}

TEST(InterleaveKernels, MatchNumpy)
{
    reference ref("interleave", test_prefix());
    // Kernels with two outputs go to check_split as a bare function, while those with one output
    // are wrapped in only or both.
    check_split(ref, "32fc_deinterleave_32f_x2", tessel_32fc_deinterleave_32f_x2_a, exact);
    check_split(ref, "32fc_deinterleave_64f_x2", tessel_32fc_deinterleave_64f_x2_a, exact);
    check_unary(ref, "32fc_deinterleave_real_32f", only(tessel_32fc_deinterleave_real_32f_a),
                exact);
    check_unary(ref, "32fc_deinterleave_imag_32f", only(tessel_32fc_deinterleave_imag_32f_a),
                exact);
    check_unary(ref, "32fc_deinterleave_real_64f", only(tessel_32fc_deinterleave_real_64f_a),
                exact);
    // Kernels with a float scalar in their signature need the _scalar helpers, which also supply
    // that argument; the plain helpers would not match the call.
    check_unary_scalar(ref, "32fc_s32f_deinterleave_real_16i",
                       only(tessel_32fc_s32f_deinterleave_real_16i_a), exact);
    check_split(ref, "16ic_deinterleave_16i_x2", tessel_16ic_deinterleave_16i_x2_a, exact);
    check_unary(ref, "16ic_deinterleave_real_16i", only(tessel_16ic_deinterleave_real_16i_a),
                exact);
    check_unary(ref, "16ic_deinterleave_real_8i", only(tessel_16ic_deinterleave_real_8i_a), exact);
    check_split_scalar(ref, "16ic_s32f_deinterleave_32f_x2", tessel_16ic_s32f_deinterleave_32f_x2_a,
                       exact);
    check_unary_scalar(ref, "16ic_s32f_deinterleave_real_32f",
                       only(tessel_16ic_s32f_deinterleave_real_32f_a), exact);
    check_split(ref, "8ic_deinterleave_16i_x2", tessel_8ic_deinterleave_16i_x2_a, exact);
    check_unary(ref, "8ic_deinterleave_real_16i", only(tessel_8ic_deinterleave_real_16i_a), exact);
    check_unary(ref, "8ic_deinterleave_real_8i", only(tessel_8ic_deinterleave_real_8i_a), exact);
    check_split_scalar(ref, "8ic_s32f_deinterleave_32f_x2", tessel_8ic_s32f_deinterleave_32f_x2_a,
                       exact);
    check_unary_scalar(ref, "8ic_s32f_deinterleave_real_32f",
                       only(tessel_8ic_s32f_deinterleave_real_32f_a), exact);
    // The opposite direction: two real arrays are joined into one complex array, so this counts as
    // a binary kernel.
    check_binary(ref, "32f_x2_interleave_32fc", only(tessel_32f_x2_interleave_32fc_a), exact);
    check_binary_scalar(ref, "32f_x2_s32f_interleave_16ic",
                        only(tessel_32f_x2_s32f_interleave_16ic_a), exact);
}

TEST(InterleaveKernels, EightBitScalings)
{
    // One output scales by 2^7, the two-output form by 2^8.
    const tessel_8ic_t in[2] = {{1, -1}, {-128, 127}};
    int16_t real[2], re[2], im[2];
    tessel_8ic_deinterleave_real_16i_a(real, in, 2);
    // The outputs come first, real before imaginary, and have the same type, so swapping them
    // would compile and show up only in the values.
    tessel_8ic_deinterleave_16i_x2_a(re, im, in, 2);
    EXPECT_EQ(real[0], 128);
    // -128 × 128 = -16384 uses half of the 16-bit range.
    EXPECT_EQ(real[1], -16384);
    EXPECT_EQ(re[0], 256);
    EXPECT_EQ(im[0], -256);
    // -128 × 256 = -32768 just fits, and 127 × 256 = 32512, so 2^8 is the largest power of two
    // that scales every 8-bit value without overflow.
    EXPECT_EQ(re[1], -32768);
    EXPECT_EQ(im[1], 32512);
}
