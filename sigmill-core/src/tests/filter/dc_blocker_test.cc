/*
 * Checks the float and complex DC blockers in their short and long forms, from cases worked by
 * hand up to graph runs compared with an oracle. Direct calls pin the group delay, an impulse
 * response and the item from which a constant input gives exact zeros. The graph test has the
 * oracle write all its files in one run, then reads them back case by case. It feeds the complex
 * block two unrelated float streams as its parts and holds the real part to the float block's own
 * output.
 */
#include "filter_blocks.h"

#include <sx_dc_blocker.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using fbtest::work;

TEST(DcBlocker, GroupDelaysAndEdgeCases)
{
    // The delay is D - 1 in the short form and 2 * (D - 1) in the long one: D 4 gives 3 and 6, and
    // D 1 gives 0 in both.
    struct Case {
        int d;
        bool long_form;
        int delay;
    } cases[] = {{1, false, 0}, {1, true, 0}, {4, false, 3}, {4, true, 6}, {2, false, 1}};
    for (const Case& c : cases) {
        auto f = sx_make_dc_blocker_ff(c.d, c.long_form);
        EXPECT_EQ("dc_blocker_ff", f->name());
        EXPECT_EQ(c.delay, f->get_group_delay());
        EXPECT_EQ(c.delay, sx_make_dc_blocker_cc(c.d, c.long_form)->get_group_delay());
    }
    // D 1: every averager returns its input and every delay is 0.
    for (bool long_form : {false, true}) {
        auto f = sx_make_dc_blocker_ff(1, long_form);
        EXPECT_EQ(std::vector<float>(4, 0), work<float>(*f, std::vector<float>{3, -1, 8, 2}, 4, 4));
    }
    // Short form, D 2, on an impulse.
    auto f = sx_make_dc_blocker_ff(2, false);
    // Averaging twice over 2 items spreads the impulse to 0.25, 0.5, 0.25. Taken from the input
    // delayed by 1, that leaves -0.25, 1 - 0.5 = 0.5 and -0.25.
    EXPECT_EQ((std::vector<float>{-0.25f, 0.5f, -0.25f, 0, 0}),
              work<float>(*f, std::vector<float>{1, 0, 0, 0, 0}, 5, 5));
}

TEST(DcBlocker, ConstantsVanishOnceTheLinesHaveFilled)
{
    // With D 4 the short form settles after 2 * (4 - 1) = 6 items and the long one after 4 * (4 -
    // 1) = 12.
    struct Case {
        bool long_form;
        size_t zero_from;
    } cases[] = {{false, 6}, {true, 12}};
    for (const Case& c : cases) {
        auto f = sx_make_dc_blocker_ff(4, c.long_form);
        const auto out = work<float>(*f, std::vector<float>(40, 2.5f), 40, 40);
        // The item before must still be nonzero, which makes zero_from the exact boundary.
        // Equality with 0 can be asked for because 2.5, its sums over 4 items and their quarters
        // are exact in float.
        EXPECT_NE(0.0f, out[c.zero_from - 1]);
        for (size_t i = c.zero_from; i < out.size(); i++)
            ASSERT_EQ(0.0f, out[i]) << i;
        auto g = sx_make_dc_blocker_cc(4, c.long_form);
        const auto cout = work<sx_complex>(*g, std::vector<sx_complex>(40, {2.5f, -1}), 40, 40);
        for (size_t i = c.zero_from; i < cout.size(); i++)
            ASSERT_EQ(sx_complex(0, 0), cout[i]) << i;
    }
}

TEST(DcBlocker, LengthBelowOneIsRefused)
{
    EXPECT_THROW(sx_make_dc_blocker_ff(0, false), std::invalid_argument);
    EXPECT_THROW(sx_make_dc_blocker_cc(-3, true), std::invalid_argument);
    // The averager is also tested alone, so it must refuse a zero length without a blocker around
    // it.
    EXPECT_THROW(moving_averager_f(0), std::invalid_argument);
}

namespace {
class DcBlockerGraph : public fbtest::scheduler_graph {};
} // namespace

TEST_P(DcBlockerGraph, BothFormsMatchCascadedAveragesUnderEveryCap)
{
    struct Case {
        int d;
        bool long_form;
    } cases[] = {{2, false}, {7, false}, {32, false}, {2, true}, {7, true}, {32, true}};
    const std::string tag = std::string("dc_") + GetParam();
    // The scheduler's name in the tag keeps the oracle files of the test instances apart when they
    // run at the same time.
    auto tag_of = [&](const Case& c) {
        return tag + "_" + std::to_string(c.d) + (c.long_form ? "_long" : "_short");
    };
    std::string args;
    // Each job takes the next seed, 3 to 14 over the six cases, so the real and imaginary streams
    // of a case differ and a mix-up of the parts shows.
    int seed = 3;
    for (const Case& c : cases) {
        fbtest::add_job(args, "dc " + tag_of(c) + "_re " + std::to_string(c.d) +
                                  (c.long_form ? " 1" : " 0") + " 800 " + std::to_string(seed++));
        fbtest::add_job(args, "dc " + tag_of(c) + "_im " + std::to_string(c.d) +
                                  (c.long_form ? " 1" : " 0") + " 800 " + std::to_string(seed++));
    }
    sxtest::run_oracle("recursive_filters.py", args);
    for (const Case& c : cases) {
        const std::string t = tag_of(c);
        const auto xr = sxtest::read_vector<float>(t + "_re.x");
        const auto yr = sxtest::read_vector<double>(t + "_re.y");
        const auto xi = sxtest::read_vector<float>(t + "_im.x");
        const auto yi = sxtest::read_vector<double>(t + "_im.y");
        std::vector<sx_complex> xc;
        for (size_t i = 0; i < xr.size(); i++)
            xc.push_back(sx_complex(xr[i], xi[i]));
        // Running sums in float: rounding grows slowly with the stream.
        const double tol = 2e-4;
        std::vector<float> first;
        for (int cap : fbtest::graph_caps) {
            // The running sums are state, so each cap gets a new block that starts from empty
            // lines.
            const auto out =
                fbtest::run_graph<float>(sx_make_dc_blocker_ff(c.d, c.long_form), xr, cap);
            ASSERT_EQ(yr.size(), out.size());
            for (size_t i = 0; i < yr.size(); i++)
                ASSERT_NEAR(yr[i], out[i], tol) << t << " cap " << cap << " " << i;
            if (first.empty())
                first = out;
            // Only the oracle is met within a tolerance; under different caps the float outputs
            // must be exactly equal.
            EXPECT_EQ(first, out);
            // The complex block: the two parts as two independent streams.
            const auto cout =
                fbtest::run_graph<sx_complex>(sx_make_dc_blocker_cc(c.d, c.long_form), xc, cap);
            ASSERT_EQ(yr.size(), cout.size());
            for (size_t i = 0; i < yr.size(); i++) {
                // The real part gets the same input as the float block and must match it exactly.
                // The imaginary stream has no float run to match, so it is held to the oracle
                // within the tolerance.
                ASSERT_EQ(out[i], cout[i].real()) << t << " " << i;
                ASSERT_NEAR(yi[i], cout[i].imag(), tol) << t << " " << i;
            }
        }
    }
}

FBTEST_EACH_SCHEDULER(DcBlockerGraph);
