/*
 * Runs a recursive filter with float items and double taps, first by direct work calls on short
 * hand-computed inputs, then in flow graphs under the schedulers given by the fixture's parameter.
 * The direct tests pin down the recursion, tap replacement and refusal of bad taps. The graph
 * tests compare long outputs with an oracle's and swap taps while data flows.
 */
#include "filter_blocks.h"

#include <sx_iir_filter_ffd.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using fbtest::work;

TEST(IirFilter, RecursionCases)
{
    struct Case {
        std::vector<double> ff, fb;
        std::vector<float> in, out;
    } cases[] = {
        {{1}, {0}, {3, -1.5f, 7}, {3, -1.5f, 7}},
        {{1}, {0, 0.5}, {1, 0, 0, 0}, {1, 0.5f, 0.25f, 0.125f}},
        // fb[0] is never used.
        {{1}, {7, 0.5}, {1, 0, 0, 0}, {1, 0.5f, 0.25f, 0.125f}},
        // The average of each item and the one before it.
        {{0.5, 0.5}, {1}, {2, 4, 8, 0}, {1, 3, 6, 4}},
        // No feed-forward taps: zeros.
        {{}, {0, 0.5}, {1, 2, 3}, {0, 0, 0}},
        // y[n] = x[n] - 0.25 y[n-2].
        {{1}, {0, 0, -0.25}, {1, 0, 0, 0, 0}, {1, 0, -0.25f, 0, 0.0625f}},
    };
    for (const Case& c : cases) {
        auto f = sx_make_iir_filter_ffd(c.ff, c.fb);
        EXPECT_EQ("iir_filter_ffd", f->name());
        // The history is 1 even when the taps reach further back, so the filter has to keep past
        // inputs and outputs itself.
        EXPECT_EQ(1u, f->history());
        EXPECT_EQ(c.out, work<float>(*f, c.in, int(c.in.size()), int(c.in.size())));
    }
}

TEST(IirFilter, NewTapsFilterTheirWholeCallFromAZeroPast)
{
    auto f = sx_make_iir_filter_ffd({1}, {0, 0.5});
    EXPECT_EQ((std::vector<float>{1, 0.5f}), work<float>(*f, std::vector<float>{1, 0}, 2, 2));
    f->set_taps({2}, {0, 0.5});
    // With a zero past the averages are (4+0)/2 = 2, (2+4)/2 = 3 and (2+2)/2 = 2. The pair set
    // before it would have given 8 first.
    f->set_taps({0.5, 0.5}, {1}); // the last pair wins, whole
    EXPECT_EQ((std::vector<float>{2, 3, 2}), work<float>(*f, std::vector<float>{4, 2, 2}, 3, 3));
}

TEST(IirFilter, EmptyFeedbackIsRefused)
{
    EXPECT_THROW(sx_make_iir_filter_ffd({1}, {}), std::invalid_argument);
    // The shortest accepted feedback list has one entry, even though that entry takes no part in
    // the recursion.
    auto f = sx_make_iir_filter_ffd({1}, {0});
    EXPECT_THROW(f->set_taps({1}, {}), std::invalid_argument);
    // Nothing was handed over.
    EXPECT_EQ((std::vector<float>{5}), work<float>(*f, std::vector<float>{5}, 1, 1));
}

namespace {
class IirFilterGraph : public fbtest::scheduler_graph {};
} // namespace

TEST_P(IirFilterGraph, ButterworthFiltersMatchLfilterUnderEveryCap)
{
    std::string args;
    const std::string tag = std::string("iir_") + GetParam();
    // All orders go to the oracle in one run. The scheduler parameter is part of the tag, which
    // keeps the files of different instances apart.
    for (int order = 1; order <= 8; order++)
        fbtest::add_job(args, "iir " + tag + "_" + std::to_string(order) + " " +
                                  std::to_string(order) + " 700 " + std::to_string(order));
    sxtest::run_oracle("recursive_filters.py", args);
    for (int order = 1; order <= 8; order++) {
        const std::string t = tag + "_" + std::to_string(order);
        const auto ff = sxtest::read_vector<double>(t + ".ff");
        const auto fb = sxtest::read_vector<double>(t + ".fb");
        const auto x = sxtest::read_vector<float>(t + ".x");
        const auto y = sxtest::read_vector<double>(t + ".y");
        // The error bound is relative to the peak output: a peak of 2 allows 2e-6.
        double scale = 0;
        for (double v : y)
            scale = std::max(scale, std::abs(v));
        std::vector<float> first;
        for (int cap : fbtest::graph_caps) {
            // A new filter for each cap, so no recursion state leaks from one run into the next.
            const auto out = fbtest::run_graph<float>(sx_make_iir_filter_ffd(ff, fb), x, cap);
            ASSERT_EQ(y.size(), out.size());
            for (size_t i = 0; i < y.size(); i++)
                ASSERT_LE(std::abs(out[i] - y[i]), 1e-6 * scale) << t << " cap " << cap << " " << i;
            // The first cap's output becomes the reference. Later caps must match it bit for bit,
            // since splitting the stream into calls must not alter the state.
            if (first.empty())
                first = out;
            EXPECT_EQ(first, out) << t << " cap " << cap;
        }
    }
}

TEST_P(IirFilterGraph, TapsReplacedFromAnotherThreadWhileRunning)
{
    std::vector<float> data(400);
    // Values run from 1 to 23 and are never 0, so x and 2x can be told apart.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = float(i % 23) + 1.0f;
    const int total = 60000;
    auto f = sx_make_iir_filter_ffd({1}, {0});
    // Neither pair of taps has memory, so a swap between gain 1 and gain 2 leaves no transient in
    // the output.
    const auto out = fbtest::run_live<float>(f, data, total,
                                             [&](int i) { f->set_taps({double(1 + i % 2)}, {0}); });
    ASSERT_EQ(size_t(total), out.size());
    for (size_t i = 0; i < out.size(); i++) {
        const float x = data[i % data.size()];
        ASSERT_TRUE(out[i] == x || out[i] == 2 * x) << i;
    }
}

FBTEST_EACH_SCHEDULER(IirFilterGraph);
