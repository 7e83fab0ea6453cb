/*
 * Tests a one-pole smoother, y = (1 - alpha) * previous + alpha * x, both as a bare filter object
 * and as float and complex blocks. Expected values come from hand-worked steps or from a loop that
 * rounds its state just as the filter does, so most comparisons are exact. The previous output is
 * the only signal state; it carries over between calls and across a change of alpha, which is why
 * the order of calls on one filter matters. The final tests run the blocks in scheduler graphs,
 * one of them with alpha changing during the run.
 */
#include "filter_blocks.h"

#include <sx_single_pole_iir.h>
#include <sx_single_pole_iir_filter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using fbtest::work;

namespace {

// The recursion in float32 steps as the float filter takes them.
std::vector<float> smooth(const std::vector<float>& x, double alpha)
{
    std::vector<float> y;
    float prev = 0;
    for (float v : x) {
        // The sum is formed in double and rounded to float once per step. Keeping prev in double,
        // or computing in float, could change the last bits and break the exact comparisons.
        prev = float(double(prev) * (1 - alpha) + double(v) * alpha);
        y.push_back(prev);
    }
    return y;
}

} // namespace

TEST(SinglePoleIir, WeightCases)
{
    struct Case {
        double alpha;
        // Alpha 1 copies the input, 0 holds the initial zero, and 0.5 halves the distance to the
        // input each time. These values are exact in binary, so equality is a fair test.
        std::vector<float> in, out;
    } cases[] = {
        {1, {3, -1.25f, 7}, {3, -1.25f, 7}},
        {0, {3, -1.25f, 7}, {0, 0, 0}},
        {0.5, {1, 1, 1, 1}, {0.5f, 0.75f, 0.875f, 0.9375f}},
    };
    for (const Case& c : cases) {
        auto ff = sx_make_single_pole_iir_filter_ff(c.alpha, 1);
        EXPECT_EQ("single_pole_iir_filter_ff", ff->name());
        EXPECT_EQ(c.out, work<float>(*ff, c.in, int(c.in.size()), int(c.in.size())));
        auto cc = sx_make_single_pole_iir_filter_cc(c.alpha, 1);
        EXPECT_EQ("single_pole_iir_filter_cc", cc->name());
        std::vector<sx_complex> cin, cout;
        for (size_t i = 0; i < c.in.size(); i++) {
            // The imaginary part is the real one times -2, so it must come out scaled alike; a
            // mix-up of the parts would show. For alpha 0 the expected -0 still compares equal to
            // 0.
            cin.push_back(sx_complex(c.in[i], -2 * c.in[i]));
            cout.push_back(sx_complex(c.out[i], -2 * c.out[i]));
        }
        EXPECT_EQ(cout, work<sx_complex>(*cc, cin, int(cin.size()), int(cin.size())));
    }
}

TEST(SinglePoleIir, AnIntegerOutputIsTruncatedTowardZeroAfterEveryStep)
{
    // Worked by hand: 3, 5.1, 6.57 -> 6, 7.2, 4.9, 2.8 kept as 3, 5, 6, 7, 4, 2.
    sx_single_pole_iir<int, int, double> f;
    f.set_taps(0.3);
    std::vector<int> out;
    for (int x : {10, 10, 10, 10, 0, 0})
        out.push_back(f.filter(x));
    // The last two values prove that the truncated output is what is fed back: 0.7 * 7 = 4.9 gives
    // 4, then 2.8 gives 2. A state kept with its fraction would end in 5 and 3.
    EXPECT_EQ((std::vector<int>{3, 5, 6, 7, 4, 2}), out);

    // A constant 10 settles at 7 (0.7 * 7 + 3 = 7.9), short of the input;
    // -10 settles at -7, toward zero from below as well.
    for (int x : {10, -10}) {
        sx_single_pole_iir<int, int, double> g;
        g.set_taps(0.3);
        int y = 0;
        // Fifty steps are ample: from zero the output runs 3, 5, 6, 7 and then stays.
        for (int i = 0; i < 50; i++)
            y = g.filter(x);
        EXPECT_EQ(x / 10 * 7, y) << x;
    }

    // Against the recursion with its state truncated after every step.
    sx_single_pole_iir<float, short, double> h;
    h.set_taps(0.37);
    double prev = 0;
    for (int i = 0; i < 200; i++) {
        // Inputs stay within 1000 in size, so the smoothed value fits a short and only truncation
        // is tested.
        const float x = float(1000 * std::sin(0.3 * i));
        prev = std::trunc(prev * (1 - 0.37) + double(x) * 0.37);
        ASSERT_EQ(short(prev), h.filter(x)) << i;
    }
}

TEST(SinglePoleIir, EachVectorPositionIsFilteredAlone)
{
    auto cc = sx_make_single_pole_iir_filter_cc(0.5, 3);
    // Position 1 carries a large value that must not reach 0 and 2.
    std::vector<sx_complex> in;
    for (int i = 0; i < 4; i++) {
        in.push_back({1, 0});
        in.push_back({1000, 1000});
        in.push_back({0, 2});
    }
    std::vector<sx_complex> out(12);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    // The count is in vectors, not items: four vectors of three make the twelve values. Position p
    // of vector i lies at index 3 * i + p.
    ASSERT_EQ(4, cc->work(4, ins, outs));
    const float w[] = {0.5f, 0.75f, 0.875f, 0.9375f};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(sx_complex(w[i], 0), out[size_t(3 * i)]);
        EXPECT_EQ(sx_complex(1000 * w[i], 1000 * w[i]), out[size_t(3 * i + 1)]);
        EXPECT_EQ(sx_complex(0, 2 * w[i]), out[size_t(3 * i + 2)]);
    }
}

TEST(SinglePoleIir, MatchesAFloatLoopAndKeepsItsPastAcrossNewAlpha)
{
    std::vector<float> x;
    for (int i = 0; i < 300; i++)
        x.push_back(float(std::sin(0.05 * i * i)) + 0.3f);
    auto f = sx_make_single_pole_iir_filter_ff(0.1, 1);
    const std::vector<float> a(x.begin(), x.begin() + 150), b(x.begin() + 150, x.end());
    const auto first = work<float>(*f, a, 150, 150);
    // Exact equality is possible because smooth also starts from zero and rounds every step.
    EXPECT_EQ(smooth(a, 0.1), first);
    f->set_taps(0.25);
    const auto second = work<float>(*f, b, 150, 150);
    // The loop goes on from the last output with the new weight.
    float prev = first.back();
    for (size_t i = 0; i < b.size(); i++) {
        // The helper cannot serve here as it restarts from zero. 1 - 0.25 is exactly 0.75, so the
        // literal weights match those the filter derives.
        prev = float(double(prev) * 0.75 + double(b[i]) * 0.25);
        ASSERT_EQ(prev, second[i]) << i;
    }
}

TEST(SinglePoleIir, AlphaOutsideTheUnitIntervalIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN belongs in the list because it compares false with everything: a test for alpha < 0 or
    // alpha > 1 would let it pass.
    for (double alpha : {1.5, -0.1, nan}) {
        for (int kind = 0; kind < 2; kind++) {
            try {
                if (kind == 0)
                    sx_make_single_pole_iir_filter_ff(alpha, 1);
                else
                    sx_make_single_pole_iir_filter_cc(alpha, 2);
                ADD_FAILURE() << alpha;
            } catch (const std::out_of_range& e) {
                EXPECT_STREQ("Alpha must be in [0, 1]\n", e.what());
            }
        }
    }
    auto f = sx_make_single_pole_iir_filter_ff(0.5, 1);
    for (double alpha : {1.5, -0.1, nan}) {
        try {
            f->set_taps(alpha);
            ADD_FAILURE() << alpha;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ("Alpha must be in [0, 1]\n", e.what());
        }
    }
    // The weights are unchanged; 0 and 1 are accepted.
    EXPECT_EQ((std::vector<float>{0.5f, 0.75f}), work<float>(*f, std::vector<float>{1, 1}, 2, 2));
    f->set_taps(0);
    f->set_taps(1);
    EXPECT_EQ((std::vector<float>{4}), work<float>(*f, std::vector<float>{4}, 1, 1));
}

namespace {
class SinglePoleGraph : public fbtest::scheduler_graph {};
} // namespace

TEST_P(SinglePoleGraph, OutputsAgreeUnderEveryCap)
{
    std::vector<float> x;
    for (int i = 0; i < 900; i++)
        x.push_back(float(std::cos(0.01 * i * i)));
    const auto want = smooth(x, 0.07);
    // A new filter for each cap starts from zero again. The caps must not alter a single bit,
    // since the state has to pass unchanged from one work call to the next.
    for (int cap : fbtest::graph_caps)
        EXPECT_EQ(want,
                  fbtest::run_graph<float>(sx_make_single_pole_iir_filter_ff(0.07, 1), x, cap))
            << cap;
}

TEST_P(SinglePoleGraph, AlphaReplacedFromAnotherThreadWhileRunning)
{
    const int total = 60000;
    auto f = sx_make_single_pole_iir_filter_cc(1, 1);
    // With alpha 1 or 0.5 on a constant 1, outputs stay in (0, 1].
    const auto out = fbtest::run_live<sx_complex>(f, std::vector<sx_complex>(100, {1, 0}), total,
                                                  [&](int i) { f->set_taps(i % 2 ? 0.5 : 1); });
    ASSERT_EQ(size_t(total), out.size());
    // Both weights must come from the same alpha. The new weight 1 beside the old 1 - 0.5 would
    // give 0.5 * 1 + 1 * 1 = 1.5, outside the range.
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_TRUE(out[i].real() > 0 && out[i].real() <= 1 && out[i].imag() == 0) << i;
}

FBTEST_EACH_SCHEDULER(SinglePoleGraph);
