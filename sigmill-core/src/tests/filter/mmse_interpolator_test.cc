/*
 * Checks two eight-tap interpolators, one for floats and one for complex values, together with the
 * coefficient table they are measured against. A position mu from 0 to 1 selects one of 129 table
 * rows, and the row applied to eight samples gives the signal between samples 3 and 4. The fixture
 * tests cover the ends, clamping, rounding and accuracy on tones. The remaining tests look at the
 * table alone: its design, some known rows and its symmetry.
 */
#include <sx_random.h>
#include <sxi_mmse_fir_interpolator.h>
#include <sxi_mmse_fir_interpolator_cc.h>
#include <sxi_mmse_interpolator_taps.h>

#include <oracle.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793;
// Indexed as T[step][tap], with steps 0 to 128 and taps 0 to 7.
const auto& T = sxi_mmse_interpolator_taps;

// Two band-limited tones, the second well inside the design band.
double tone_phase1(double n)
{
    return 2 * PI * 0.25 * n + PI / 8;
}
double tone_phase2(double n)
{
    return 2 * PI * 0.077 * n + 3 * PI / 10;
}
// Takes a fractional n, so the exact signal between two samples is available as the expected
// value.
double real_signal(double n)
{
    return 2 * std::sin(tone_phase1(n)) + 3 * std::sin(tone_phase2(n));
}
// Each tone is a rotating phasor, and the imaginary part equals real_signal(n).
sx_complex complex_signal(double n)
{
    return sx_complex(
        static_cast<float>(2 * std::cos(tone_phase1(n)) + 3 * std::cos(tone_phase2(n))),
        static_cast<float>(2 * std::sin(tone_phase1(n)) + 3 * std::sin(tone_phase2(n))));
}

class MmseInterpolator : public ::testing::Test {
  protected:
    sxi_mmse_fir_interpolator f;
    sxi_mmse_fir_interpolator_cc c;
};

} // namespace

TEST_F(MmseInterpolator, SizesAreEightTapsAndOneHundredTwentyEightSteps)
{
    EXPECT_EQ(f.ntaps(), 8u);
    // 128 steps make 129 rows, because both ends of the interval have a row of their own.
    EXPECT_EQ(f.nsteps(), 128u);
    EXPECT_EQ(c.ntaps(), 8u);
    EXPECT_EQ(c.nsteps(), 128u);
}

TEST_F(MmseInterpolator, EndsOfTheIntervalReturnTheSamplesExactly)
{
    sx_random r(3);
    std::vector<float> x(8);
    std::vector<sx_complex> z(8);
    for (int i = 0; i < 8; i++) {
        x[i] = r.gasdev();
        z[i] = sx_complex(r.gasdev(), r.gasdev());
    }
    // Row 0 has its single 1 at tap 4, which meets x[7 - 4] = x[3]. Row 128 has it at tap 3, which
    // meets x[4]. Multiplying by ones and zeros does not round, so exact equality can be asked
    // for.
    EXPECT_EQ(f.interpolate(x.data(), 0.0f), x[3]);
    EXPECT_EQ(f.interpolate(x.data(), 1.0f), x[4]);
    EXPECT_EQ(c.interpolate(z.data(), 0.0f), z[3]);
    EXPECT_EQ(c.interpolate(z.data(), 1.0f), z[4]);
}

TEST_F(MmseInterpolator, MuOutsideTheIntervalIsClamped)
{
    // All samples differ, so picking a wrong neighbour shows. The complex samples have a negated
    // imaginary part, which exposes swapped parts.
    std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<sx_complex> z(8);
    for (int i = 0; i < 8; i++)
        z[i] = sx_complex(x[i], -x[i]);
    // NaN belongs to the lower end. Turning NaN, an infinity or 1e30 into a row index without
    // clamping first would be undefined behaviour.
    const float below[] = {-0.001f, -0.5f, -1e30f, -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    const float above[] = {1.001f, 1.5f, 1e30f, std::numeric_limits<float>::infinity()};
    for (float mu : below) {
        EXPECT_EQ(f.interpolate(x.data(), mu), x[3]) << mu;
        EXPECT_EQ(c.interpolate(z.data(), mu), z[3]) << mu;
    }
    for (float mu : above) {
        EXPECT_EQ(f.interpolate(x.data(), mu), x[4]) << mu;
        EXPECT_EQ(c.interpolate(z.data(), mu), z[4]) << mu;
    }
}

TEST_F(MmseInterpolator, ResultIsTheSelectedRowAppliedNewestFirst)
{
    sx_random r(8);
    std::vector<float> x(8);
    for (float& v : x)
        v = r.gasdev();
    // k / 128 is exact in float, so every row is hit squarely and rounding plays no part here.
    for (int k = 0; k <= 128; k++) {
        double expect = 0;
        for (int j = 0; j < 8; j++)
            expect += T[k][j] * x[7 - j];
        // The sum here is in double while the result is a float, hence a tolerance rather than
        // equality.
        EXPECT_NEAR(f.interpolate(x.data(), k / 128.0f), expect, 1e-5) << k;
    }
}

TEST_F(MmseInterpolator, PositionIsRoundedHalfToEven)
{
    sx_random r(21);
    std::vector<float> x(8);
    for (float& v : x)
        v = r.gasdev();
    // 0.5 is a tie between rows 0 and 1 and goes to the even 0, where rounding half up would take
    // 1. The next line's 1.5 goes to 2.
    EXPECT_EQ(f.interpolate(x.data(), 0.5f / 128), f.interpolate(x.data(), 0.0f));
    EXPECT_EQ(f.interpolate(x.data(), 1.5f / 128), f.interpolate(x.data(), 2.0f / 128));
    // Values that round to the same row give identical results.
    EXPECT_EQ(f.interpolate(x.data(), 0.301f), f.interpolate(x.data(), 0.3015f));
}

TEST_F(MmseInterpolator, RealToneIsReproducedAtEveryFractionalDelay)
{
    // The last window starts at 99 and ends at x[106], so 110 samples are enough.
    std::vector<float> x(110);
    for (int n = 0; n < 110; n++)
        x[n] = static_cast<float>(real_signal(n));
    double worst = 0;
    for (int i = 0; i < 100; i++) {
        for (int k = 0; k <= 128; k++) {
            // A window starting at i yields the value at i + 3 + mu, because mu runs from the
            // window's sample 3 to its sample 4.
            double expect = real_signal(i + 3 + k / 128.0);
            worst = std::max(worst, std::fabs(f.interpolate(&x[i], k / 128.0f) - expect));
        }
    }
    // The tones have amplitudes 2 and 3, so the bound is under a thousandth of the largest
    // possible peak of 5.
    EXPECT_LT(worst, 0.004);
}

TEST_F(MmseInterpolator, ComplexToneIsReproducedAtEveryFractionalDelay)
{
    std::vector<sx_complex> x(110);
    for (int n = 0; n < 110; n++)
        x[n] = complex_signal(n);
    double worst = 0;
    for (int i = 0; i < 100; i++) {
        for (int k = 0; k <= 128; k++) {
            sx_complex got = c.interpolate(&x[i], k / 128.0f);
            sx_complex expect = complex_signal(i + 3 + k / 128.0);
            // The two parts are judged separately, so the bound holds for each and not just for
            // the modulus.
            worst = std::max(worst, static_cast<double>(std::fabs(got.real() - expect.real())));
            worst = std::max(worst, static_cast<double>(std::fabs(got.imag() - expect.imag())));
        }
    }
    EXPECT_LT(worst, 0.004);
}

// The committed table against its defining construction (least-squares
// interpolators over a quarter of the sample rate), computed afresh.
TEST(MmseInterpolatorTaps, TableIsTheLeastSquaresDesign)
{
    const std::string name = "interp_taps.f32";
    sxtest::run_oracle("interp_taps.py", name);
    std::vector<float> ref = sxtest::read_vector<float>(name);
    // The values are already in ref, so the file can go before the checks that might end the test.
    std::remove((sxtest::data_dir() + "/" + name).c_str());
    // Must hold before ref is indexed as k * 8 + j, whose largest index is 1031.
    ASSERT_EQ(ref.size(), 129u * 8);
    for (int k = 0; k <= 128; k++)
        for (int j = 0; j < 8; j++)
            // Within a float rounding step: another linear-algebra library may
            // land a value on the other side of a rounding boundary.
            ASSERT_NEAR(T[k][j], ref[k * 8 + j], 1.2e-7) << "row " << k << " tap " << j;
}

TEST(MmseInterpolatorTaps, TelltaleRowsHaveTheirValues)
{
    // Both ends, the first step and the quarter points. Rows 32 and 96 hold the same values in
    // reverse order.
    struct row {
        int k;
        double taps[8];
    } rows[] = {
        {0, {0, 0, 0, 0, 1, 0, 0, 0}},
        {1,
         {-1.547e-4, 8.53777e-4, -2.76968e-3, 7.89295e-3, 0.998534, -5.41054e-3, 1.24642e-3,
          -1.98993e-4}},
        {32,
         {-4.55932e-3, 0.0257844, -0.0877011, 0.291006, 0.871305, -0.122047, 0.0311866,
          -5.17776e-3}},
        {64,
         {-6.77751e-3, 0.0394578, -0.142658, 0.609836, 0.609836, -0.142658, 0.0394578,
          -6.77751e-3}},
        {96,
         {-5.17776e-3, 0.0311866, -0.122047, 0.871305, 0.291006, -0.0877011, 0.0257844,
          -4.55932e-3}},
        {128, {0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        // The tolerance scales with the coefficient, about 3e-6 for 0.609836. The added 1e-12
        // keeps it above zero for taps that are 0.
        for (int j = 0; j < 8; j++) {
            // Six significant digits.
            EXPECT_NEAR(T[r.k][j], r.taps[j], 5e-6 * std::fabs(r.taps[j]) + 1e-12)
                << "row " << r.k << " tap " << j;
        }
    }
}

TEST(MmseInterpolatorTaps, TableHasItsSymmetryMonotonyRowSumsAndRange)
{
    // The starting values lie outside what the table can hold, so the first row replaces them.
    float lo = 1, hi = -1;
    double min_sum = 2, max_sum = 0;
    int min_sum_row = -1;
    for (int k = 0; k <= 128; k++) {
        double sum = 0;
        for (int j = 0; j < 8; j++) {
            // Reversing the window turns position mu into 1 - mu: tap 3 of row 32 and tap 4 of row
            // 96 are both 0.291006.
            EXPECT_EQ(T[128 - k][j], T[k][7 - j]) << k << " " << j;
            lo = std::min(lo, T[k][j]);
            hi = std::max(hi, T[k][j]);
            sum += T[k][j];
        }
        if (sum < min_sum) {
            min_sum = sum;
            min_sum_row = k;
        }
        max_sum = std::max(max_sum, sum);
        // Row 0 has no predecessor. From there on weight moves steadily from tap 4 to tap 3, that
        // is from x[3] to x[4].
        if (k > 0) {
            EXPECT_LT(T[k][4], T[k - 1][4]) << k;
            EXPECT_GT(T[k][3], T[k - 1][3]) << k;
        }
    }
    // The row sum is the gain for a constant input. It is lowest halfway between the samples,
    // about 0.03 percent below 1.
    EXPECT_EQ(min_sum_row, 64);
    EXPECT_NEAR(min_sum, 0.99971, 1e-5);
    EXPECT_LE(max_sum, 1.0 + 1e-7);
    // The most negative coefficient is not in the middle row, whose lowest value is -0.142658.
    EXPECT_NEAR(lo, -0.146043, 1e-6);
    EXPECT_EQ(hi, 1.0f);
}
