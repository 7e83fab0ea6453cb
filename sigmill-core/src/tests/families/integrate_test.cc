#include "families_support.h"

#include <sx_integrate.h>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using famtest::call;

TEST(Integrate, SumsRunsOfDecimItems)
{
    auto f = sx_make_integrate_ff(4);
    EXPECT_EQ("integrate_ff", f->name());
    EXPECT_DOUBLE_EQ(0.25, f->relative_rate());
    EXPECT_EQ((std::vector<float>{10, 26}),
              call<float>(f, 2, 2, std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(call<float>(f, 0, 0, std::vector<float>{}).empty());

    // Decimation 1 copies, but -0.0 comes out as +0.0.
    const std::vector<float> copy =
        call<float>(sx_make_integrate_ff(1), 2, 2, std::vector<float>{-0.0f, 3.5f});
    EXPECT_FALSE(std::signbit(copy[0]));
    EXPECT_EQ(3.5f, copy[1]);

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

class IntegrateGraph : public famtest::SchedulerTest {};

TEST_P(IntegrateGraph, RunsDoNotDependOnCallSizes)
{
    std::vector<int32_t> in;
    for (int i = 0; i < 700; i++)
        in.push_back(i * 7919 - 100000);
    const std::vector<int32_t> want = call<int32_t>(sx_make_integrate_ii(7), 100, 100, in);
    for (int cap : famtest::call_caps())
        EXPECT_EQ(want,
                  famtest::run_graph<int32_t>(sx_make_integrate_ii(7),
                                              std::vector<std::vector<int32_t>>{in}, 1, 1, cap))
            << cap;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, IntegrateGraph, ::testing::Values("TPB", "STS"));
