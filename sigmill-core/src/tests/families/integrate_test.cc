/*
 * Exercises the blocks that sum each run of decim input items into one output item. Integer sums
 * wrap in their own width, while float and complex sums have to behave as if added in double and
 * rounded to float at the end. Direct calls ask for n outputs and must therefore supply n * decim
 * inputs. Expected values come from literals, from files written by the oracle script, or from a
 * double loop in the test, and a graph test compares scheduled runs with one direct call.
 */
#include "families_support.h"

#include <sx_integrate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using famtest::call;

TEST(Integrate, SumsRunsOfDecimItems)
{
    // 1 + 2 + 3 + 4 = 10 and 5 + 6 + 7 + 8 = 26. One output per four inputs is the relative rate
    // of 0.25.
    auto f = sx_make_integrate_ff(4);
    EXPECT_EQ("integrate_ff", f->name());
    EXPECT_DOUBLE_EQ(0.25, f->relative_rate());
    EXPECT_EQ((std::vector<float>{10, 26}),
              call<float>(f, 2, 2, std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(call<float>(f, 0, 0, std::vector<float>{}).empty());

    // Decimation 1 copies, but -0.0 comes out as +0.0.
    const std::vector<float> copy =
        call<float>(sx_make_integrate_ff(1), 2, 2, std::vector<float>{-0.0f, 3.5f});
    // The sign bit is read because -0.0 == +0.0 holds. A sum that starts at +0.0 gives +0.0 when
    // -0.0 is added.
    EXPECT_FALSE(std::signbit(copy[0]));
    EXPECT_EQ(3.5f, copy[1]);

    // 32767 + 1 wraps to -32768, and -32768 - 1 wraps to 32767.
    EXPECT_EQ(
        (std::vector<int16_t>{-32768, 32767}),
        call<int16_t>(sx_make_integrate_ss(2), 2, 2, std::vector<int16_t>{32767, 1, -32768, -1}));
    EXPECT_EQ(std::vector<int32_t>{-2147483647 - 1},
              call<int32_t>(sx_make_integrate_ii(2), 1, 1, std::vector<int32_t>{2147483647, 1}));
    EXPECT_EQ(
        std::vector<sx_complex>{sx_complex(3, 4)},
        call<sx_complex>(sx_make_integrate_cc(2), 1, 1, std::vector<sx_complex>{{1, -1}, {2, 5}}));
}

TEST(Integrate, DecimationBelowOneIsRefused)
{
    EXPECT_THROW(sx_make_integrate_ff(0), std::invalid_argument);
    EXPECT_THROW(sx_make_integrate_ss(-3), std::invalid_argument);
}

TEST(Integrate, MatchesNumpy)
{
    // The oracle has to run before its files are read. Eight outputs at decimation 5 consume 40
    // input values.
    famtest::run_oracle_once();
    EXPECT_EQ(sxtest::read_vector<int16_t>("integrate_ss.out"),
              call<int16_t>(sx_make_integrate_ss(5), 8, 8,
                            sxtest::read_vector<int16_t>("integrate_ss.in")));
    EXPECT_EQ(sxtest::read_vector<int32_t>("integrate_ii.out"),
              call<int32_t>(sx_make_integrate_ii(5), 8, 8,
                            sxtest::read_vector<int32_t>("integrate_ii.in")));
    EXPECT_TRUE(famtest::same_bits(
        sxtest::read_vector<float>("integrate_ff.out"),
        call<float>(sx_make_integrate_ff(5), 8, 8, sxtest::read_vector<float>("integrate_ff.in"))));
}

// Long runs: a float sum would stop at 2^24 for ones and lose percents on
// small values; the sums are to be within a few float steps of n * x.
TEST(Integrate, LongFloatRunsKeepTheirSum)
{
    const struct {
        int n;
        float x;
    } runs[] = {{20000000, 1.0f}, {10000000, 0.1f}, {3000000, -1e-3f}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.n);
        const std::vector<float> in(size_t(r.n), r.x);
        // Uses the float value widened to double, so the rounding of 0.1 to 0.1f does not count as
        // an error of the sum.
        const double exact = double(r.n) * double(r.x);
        const float got = call<float>(sx_make_integrate_ff(r.n), 1, 1, in)[0];
        // For 20000000 ones the tolerance is 2, which is one float step at that size.
        EXPECT_NEAR(exact, got, std::fabs(exact) * 1e-7);
    }
    // 20000000 lies above 2^24 but is even, so a float holds it exactly and the next check can ask
    // for equality.
    const std::vector<float> ones(20000000, 1.0f);
    EXPECT_EQ(20000000.0f, call<float>(sx_make_integrate_ff(20000000), 1, 1, ones)[0]);

    // Complex: both parts, each against its own exact sum.
    const sx_complex c(0.1f, -0.3f);
    const int n = 10000000;
    const std::vector<sx_complex> cin(size_t(n), c);
    const sx_complex got = call<sx_complex>(sx_make_integrate_cc(n), 1, 1, cin)[0];
    // The tolerances are scaled by the size of each part's sum, about 1e6 and 3e6, which gives 0.1
    // and 0.3.
    EXPECT_NEAR(double(n) * double(c.real()), got.real(), 1e6 * 1e-7);
    EXPECT_NEAR(double(n) * double(c.imag()), got.imag(), 3e6 * 1e-7);
}

// Each output is the double sum of its run rounded once: against a double
// loop in the test on values of every magnitude, where float sums differ.
TEST(Integrate, FloatAndComplexSumsRoundOnce)
{
    std::vector<float> f;
    std::vector<sx_complex> c;
    for (int i = 0; i < 4096; i++) {
        // The exponent runs from -20 to 19 and the mantissa stays below 2. Every third value is
        // negative, so sums also cancel.
        const float v = float(std::ldexp(1.0 + (i * 37 % 101) / 101.0, i % 40 - 20)) *
                        (i % 3 == 0 ? -1.0f : 1.0f);
        f.push_back(v);
        // The offset keeps the imaginary part from being a plain multiple of the real part.
        c.emplace_back(v, -0.5f * v + 1e-3f);
    }
    const int decim = 64;
    const std::vector<float> got_f = call<float>(sx_make_integrate_ff(decim), 64, 64, f);
    const std::vector<sx_complex> got_c = call<sx_complex>(sx_make_integrate_cc(decim), 64, 64, c);
    for (int i = 0; i < 64; i++) {
        double sf = 0, sr = 0, si = 0;
        for (int j = 0; j < decim; j++) {
            sf += f[size_t(i * decim + j)];
            sr += c[size_t(i * decim + j)].real();
            si += c[size_t(i * decim + j)].imag();
        }
        // Exact equality is intended: the test adds in stream order in double and casts once, so
        // an extra rounding in the block would show.
        EXPECT_EQ(float(sf), got_f[size_t(i)]) << i;
        EXPECT_EQ(sx_complex(float(sr), float(si)), got_c[size_t(i)]) << i;
    }
}

class IntegrateGraph : public famtest::SchedulerTest {};

TEST_P(IntegrateGraph, RunsDoNotDependOnCallSizes)
{
    std::vector<int32_t> in;
    for (int i = 0; i < 700; i++)
        in.push_back(i * 7919 - 100000);
    // 700 items at decimation 7 give 100 outputs. One direct call provides the reference for every
    // cap.
    const std::vector<int32_t> want = call<int32_t>(sx_make_integrate_ii(7), 100, 100, in);
    for (int cap : famtest::call_caps())
        EXPECT_EQ(want,
                  famtest::run_graph<int32_t>(sx_make_integrate_ii(7),
                                              std::vector<std::vector<int32_t>>{in}, 1, 1, cap))
            << cap;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, IntegrateGraph, ::testing::Values("TPB", "STS"));
