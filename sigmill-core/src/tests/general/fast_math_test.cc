// Fast math functions: arctangent, sine and cosine, bit counts, tap
// reversal, power-of-two rounding, vector zeroing, slicers, echo functions.

#include <fast_atan2f_inline.h>
#include <sx_count_bits.h>
#include <sx_fast_atan2f.h>
#include <sx_reverse.h>
#include <sx_rounduppow2.h>
#include <sx_sincos.h>
#include <sx_slicers.h>
#include <sx_vec_test.h>
#include <sx_zero_vector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double pi = 3.14159265358979323846;

TEST(FastAtan2f, AxesAndDiagonalsGiveTheirExactAngles)
{
    // A tolerance of 0 demands the exact value. Neighbouring floats near 3 * pi / 4 lie about
    // 2.4e-7 apart, so those rows get 3e-7 where 1e-7 could be finer than a float can express.
    struct {
        float y, x;
        double want, tol;
    } cases[] = {
        {0, 0, 0, 0},
        {0, 1, 0, 0},
        {1, 0, pi / 2, 1e-7},
        {0, -1, pi, 1e-7},
        {-0.0f, -1, pi, 1e-7},
        {-1, 0, -pi / 2, 1e-7},
        {1, 1, pi / 4, 1e-7},
        {-1, -1, -3 * pi / 4, 3e-7},
        {1, 0.5f, std::atan2(1.0, 0.5), 1.5e-6},
        {0.5f, 1, std::atan2(0.5, 1.0), 1.5e-6},
        {-1, 1, -pi / 4, 1e-7},
        {1, -1, 3 * pi / 4, 3e-7},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(sx_fast_atan2f(c.y, c.x), c.want, c.tol) << c.y << ", " << c.x;
    // y = -0 with x < 0 lies on the positive side of the cut.
    EXPECT_GT(sx_fast_atan2f(-0.0f, -1), 0.0f);
}

TEST(FastAtan2f, StaysWithin2e6OfAtan2OverADenseGrid)
{
    // Every octant, small angles near the first table step included.
    double worst = 0;
    // The half step keeps the angles off the axes and diagonals, which the test above covers: an
    // axis would need i + 0.5 to be a multiple of 50000.
    for (int i = 0; i < 200000; i++) {
        const double a = -pi + 2 * pi * (i + 0.5) / 200000;
        // Scaling both arguments must not change the angle, so each direction is tried at three
        // lengths.
        for (float r : {1e-3f, 1.0f, 1e3f}) {
            const float y = r * static_cast<float>(std::sin(a));
            const float x = r * static_cast<float>(std::cos(a));
            // The reference is taken from the rounded floats y and x, not from a, so rounding in
            // the inputs does not count as an error of the function.
            const double err = std::fabs(sx_fast_atan2f(y, x) - std::atan2(double(y), double(x)));
            worst = std::max(worst, err);
        }
    }
    // Ratios from 1e-5 to just under 0.05 are walked finely, once near angle 0 and once near -pi,
    // where both arguments are negative.
    for (int i = 1; i < 5000; i++) {
        const float z = i * 1e-5f;
        worst = std::max(worst, std::fabs(sx_fast_atan2f(z, 1) - std::atan(double(z))));
        worst = std::max(worst, std::fabs(sx_fast_atan2f(-z, -1) - std::atan2(-double(z), -1.0)));
    }
    EXPECT_LT(worst, 2e-6);
}

// The grid's absolute bound of 2e-6 would allow an error of 5 parts in 1e4 at z = 0.0039. Here the
// bound is 1e-4 * z, about 3.9e-7 at that point.
TEST(FastAtan2f, SmallAnglesKeepTheirRelativeAccuracy)
{
    // Around the first table step the angle is z itself to within a part in 1e4.
    for (float z : {0.0039f, 0.003921569f, 0.004f, 0.005f, 0.01f})
        EXPECT_NEAR(sx_fast_atan2f(z, 1), std::atan(double(z)), 1e-4 * z) << z;
}

TEST(FastAtan2f, NonFiniteArguments)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isnan(sx_fast_atan2f(nan, 1)));
    EXPECT_TRUE(std::isnan(sx_fast_atan2f(1, nan)));
    // A plain quotient of two infinities is NaN, so these need their own handling. The expected
    // angles are those of the C library's atan2, with two infinities treated as a diagonal.
    EXPECT_NEAR(sx_fast_atan2f(inf, inf), pi / 4, 1e-7);
    EXPECT_NEAR(sx_fast_atan2f(-inf, -inf), -3 * pi / 4, 3e-7);
    EXPECT_NEAR(sx_fast_atan2f(inf, 1), pi / 2, 1e-7);
    EXPECT_NEAR(sx_fast_atan2f(1, -inf), pi, 1e-7);
}

// Interpolating with the slope table is interpolating with the difference
// of neighbouring entries: each slope is that difference, exactly.
TEST(FastAtan2f, SlopesAreTheExactDifferencesOfTheTable)
{
    using namespace sx_fast_atan2f_detail;
    // The last slope uses entry 256, so the table needs one entry more than there are slopes.
    for (int i = 0; i < 256; i++) {
        // The first comparison subtracts in float, the second in double. Passing both shows that
        // the float subtraction lost nothing to rounding.
        EXPECT_EQ(atan_slope.v[i], atan_table[i + 1] - atan_table[i]) << i;
        EXPECT_EQ(double(atan_slope.v[i]), double(atan_table[i + 1]) - double(atan_table[i])) << i;
    }
    // The inline form and the library function must return equal values, not merely close ones, so
    // callers can use either.
    for (float y : {0.0f, 0.3f, -0.7f, 1.0f})
        for (float x : {0.0f, 1.0f, -0.2f})
            EXPECT_EQ(sx_fast_atan2f_inline(y, x), sx_fast_atan2f(y, x)) << y << ", " << x;
}

TEST(FastMath, SincosGivesTheLibraryValues)
{
    // Results are compared exactly. The float form is held to the float overloads of sin and cos,
    // not to rounded double results.
    for (double x : {0.0, 0.5, -1.25, 3.0, 100.0}) {
        double s, c;
        sx_sincos(x, &s, &c);
        EXPECT_EQ(s, std::sin(x));
        EXPECT_EQ(c, std::cos(x));
        float sf, cf;
        sx_sincosf(float(x), &sf, &cf);
        EXPECT_EQ(sf, std::sin(float(x)));
        EXPECT_EQ(cf, std::cos(float(x)));
    }
}

TEST(FastMath, BitCountsLookOnlyAtTheirWidth)
{
    // Nine bits are set in 0x1ff, but the ninth lies above the width, so the count is 8.
    EXPECT_EQ(sx_count_bits8(0x1ff), 8u);
    EXPECT_EQ(sx_count_bits8(0xa5), 4u);
    EXPECT_EQ(sx_count_bits16(0x1ffff), 16u);
    // Only the low half counts: 0xffff0001 keeps 0x0001, which has one bit.
    EXPECT_EQ(sx_count_bits16(0xffff0001), 1u);
    EXPECT_EQ(sx_count_bits32(0xffffffff), 32u);
    EXPECT_EQ(sx_count_bits32(0), 0u);
    EXPECT_EQ(sx_count_bits32(0x80000001), 2u);
    EXPECT_EQ(sx_count_bits64(~uint64_t(0)), 64u);
    // Bits 63 and 0 are set. A count that dropped the upper word would give 1.
    EXPECT_EQ(sx_count_bits64(uint64_t(1) << 63 | 1), 2u);
    for (uint32_t x : {0x12345678u, 0xdeadbeefu, 0x0f0f0f0fu})
        EXPECT_EQ(sx_count_bits32(x), unsigned(__builtin_popcount(x)));
}

TEST(FastMath, RoundUpPow2GivesTheSmallestPowerOfTwoNotBelow)
{
    // Above 2^31 the next power is 2^32, which does not fit in 32 bits, so the result is 0. A
    // result of 0 therefore means either a zero input or one that is too large.
    const uint32_t cases[][2] = {{0, 0},
                                 {1, 1},
                                 {2, 2},
                                 {3, 4},
                                 {1024, 1024},
                                 {1025, 2048},
                                 {1u << 31, 1u << 31},
                                 {(1u << 31) + 1, 0},
                                 {0xffffffffu, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(sx_rounduppow2(c[0]), c[1]) << c[0];
}

TEST(FastMath, ReverseReturnsANewReversedVector)
{
    // An empty vector is valid input and comes back empty.
    EXPECT_TRUE(sx_reverse(std::vector<float>()).empty());
    const std::vector<float> v = {1, 2, 3};
    EXPECT_EQ(sx_reverse(v), (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(v, (std::vector<float>{1, 2, 3}));
    // Complex elements move as wholes: the order changes, but real and imaginary parts stay in
    // place.
    const std::vector<sx_complex> c = {sx_complex(1, 2), sx_complex(3, 4)};
    EXPECT_EQ(sx_reverse(c), (std::vector<sx_complex>{sx_complex(3, 4), sx_complex(1, 2)}));
}

TEST(FastMath, ZeroVectorKeepsTheLength)
{
    // The vectors have different lengths, and comparing whole vectors checks the size together
    // with the contents.
    std::vector<float> f = {1, 2};
    std::vector<double> d = {3, 4, 5};
    std::vector<int> i = {6};
    std::vector<sx_complex> c = {sx_complex(7, 8), sx_complex(9, 1)};
    sx_zero_vector(f);
    sx_zero_vector(d);
    sx_zero_vector(i);
    sx_zero_vector(c);
    EXPECT_EQ(f, (std::vector<float>{0, 0}));
    EXPECT_EQ(d, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(i, (std::vector<int>{0}));
    EXPECT_EQ(c, (std::vector<sx_complex>{0, 0}));
}

TEST(FastMath, SlicersDecideAsTheirRegionsSay)
{
    // The threshold itself belongs to the upper side: 0 is decided as 1.
    const float bx[] = {-1, -0.5f, 0, 0.5f, 1};
    const unsigned int bwant[] = {0, 0, 1, 1, 1};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(sx_binary_slicer(bx[k]), bwant[k]) << bx[k];
        EXPECT_EQ(sx_binary_slicer_bitwise(bx[k]), bwant[k]) << bx[k];
    }
    // The index in each array is the expected decision, counted counterclockwise from the positive
    // real axis here and from the first quadrant in diag.
    const sx_complex axes[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const sx_complex diag[] = {
        {0.707f, 0.707f}, {-0.707f, 0.707f}, {-0.707f, -0.707f}, {0.707f, -0.707f}};
    for (unsigned int k = 0; k < 4; k++) {
        EXPECT_EQ(sx_quad_0deg_slicer(axes[k]), k);
        EXPECT_EQ(sx_quad_0deg_slicer_bitwise(axes[k]), k);
        EXPECT_EQ(sx_quad_45deg_slicer(diag[k]), k);
        EXPECT_EQ(sx_quad_45deg_slicer_bitwise(diag[k]), k);
    }
    // Off the boundaries the two forms agree; on them they differ as stated.
    for (float re = -2; re <= 2; re += 0.37f)
        for (float im = -2; im <= 2; im += 0.29f) {
            const sx_complex x(re, im);
            // The regions of this slicer meet on the diagonals. The guard is needed at once, since
            // the loops start at -2, -2, which lies on one.
            if (std::fabs(re) != std::fabs(im)) {
                EXPECT_EQ(sx_quad_0deg_slicer(x), sx_quad_0deg_slicer_bitwise(x)) << x;
            }
            // The 45 degree regions meet on the axes, so points with a zero part are left out.
            if (re != 0 && im != 0) {
                EXPECT_EQ(sx_quad_45deg_slicer(x), sx_quad_45deg_slicer_bitwise(x)) << x;
            }
        }
    // These pin the results on the boundaries, where the two forms are not interchangeable: the
    // diagonal point gives 0 bitwise and 1 otherwise, and the origin gives 2 bitwise and 0
    // otherwise.
    EXPECT_EQ(sx_quad_0deg_slicer_bitwise(sx_complex(-1, 1)), 0u);
    EXPECT_EQ(sx_quad_0deg_slicer(sx_complex(-1, 1)), 1u);
    EXPECT_EQ(sx_quad_45deg_slicer(sx_complex(0, 0)), 0u);
    EXPECT_EQ(sx_quad_45deg_slicer_bitwise(sx_complex(0, 0)), 2u);
}

TEST(FastMath, EchoFunctionsReturnTheirDocumentedValues)
{
    const std::vector<sx_complex> c0 = complex_vec_test0();
    // A wrong size stops the test here, before the loop indexes five elements.
    ASSERT_EQ(c0.size(), 5u);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(c0[k], sx_complex(k, k));
    // The complex forms add 0.5 to the real part and take 0.5 from the imaginary part, so 1 + 1i
    // becomes 1.5 + 0.5i. Below, the float form adds 0.5 and the int form adds 1.
    EXPECT_EQ(complex_vec_test1({sx_complex(1, 1)}),
              (std::vector<sx_complex>{sx_complex(1.5f, 0.5f)}));
    EXPECT_EQ(complex_scalar_test0(), sx_complex(5, 5));
    EXPECT_EQ(complex_scalar_test1(sx_complex(2, 2)), sx_complex(2.5f, 1.5f));
    EXPECT_EQ(float_vec_test0(), (std::vector<float>{0, 1, 2, 3, 4}));
    EXPECT_EQ(float_vec_test1({1, 2}), (std::vector<float>{1.5f, 2.5f}));
    EXPECT_EQ(int_vec_test0(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(int_vec_test1({1, -1}), (std::vector<int>{2, 0}));
}

} // namespace
