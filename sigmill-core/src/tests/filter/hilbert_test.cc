/*
 * Tests two blocks that make complex items from floats: the real part is the input delayed to the
 * middle of the filter window, the imaginary part is the filtered input. One designs its own
 * Hilbert taps from a count; the other takes the caller's taps and can filter a second input
 * instead. The direct tests pass the history in front of the items, so output i sees the window
 * that begins at in[i]. The graph tests pass bare streams, and their expected values count items
 * before the start as zeros.
 */
#include "filter_blocks.h"

#include <sx_filter_delay_fc.h>
#include <sx_hilbert_fc.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using fbtest::work;

// An even count has no middle tap, so 64 becomes 65 while 65 stays. The middle of a 65-item window
// is 32 items from its oldest one.
TEST(HilbertFc, TapCountIsMadeOddAndTheRealPartIsTheCentre)
{
    auto h = sx_make_hilbert_fc(64);
    EXPECT_EQ("hilbert_fc", h->name());
    EXPECT_EQ(65u, h->history());
    EXPECT_EQ(65u, sx_make_hilbert_fc(65)->history());
    // 64 items of history and 10 new ones give ten outputs. The values are multiples of 0.5, so
    // the delayed copy can be compared exactly.
    std::vector<float> in(65 + 9);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = float(i) * 0.5f - 3;
    const auto out = work<sx_complex>(*h, in, 10, 10);
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(in[size_t(i + 32)], out[size_t(i)].real());
}

TEST(HilbertFc, QuarterRateCosineLeavesWithMagnitudeOne)
{
    auto h = sx_make_hilbert_fc(33);
    const int n = 200;
    std::vector<float> in;
    for (int i = 0; i < n + 32; i++)
        in.push_back(i < 32 ? 0.0f : float(std::cos(M_PI / 2 * (i - 32))));
    const auto out = work<sx_complex>(*h, in, n, n);
    // From output 32 on, the 33-item window holds tone and no leading zeros. The real part then
    // runs through 1, 0, -1, 0, so a magnitude of one means that the imaginary part fills the gaps
    // with full amplitude.
    for (int i = 32; i < n; i++)
        ASSERT_NEAR(1.0, std::abs(out[size_t(i)]), 1e-5) << i;
}

TEST(HilbertFc, ZeroOrOneTapIsRefused)
{
    EXPECT_THROW(sx_make_hilbert_fc(0), std::invalid_argument);
    EXPECT_THROW(sx_make_hilbert_fc(1), std::invalid_argument);
    // Two is the smallest count accepted, as it is raised to three.
    EXPECT_EQ(3u, sx_make_hilbert_fc(2)->history());
}

TEST(FilterDelayFc, DelayIsTheCentreOfTheWindow)
{
    // Tap k weighs the item k places back from the newest, so this set picks the oldest of three.
    // For the window 10, 11, 12 the output is 11 in the real part and 10 in the imaginary part.
    auto f = sx_make_filter_delay_fc({0, 0, 1});
    EXPECT_EQ("filter_delay_fc", f->name());
    EXPECT_EQ(3u, f->history());
    // Zeros ahead of the stream x0, x1, x2, ...
    const std::vector<float> in{0, 0, 10, 11, 12};
    EXPECT_EQ((std::vector<sx_complex>{{0, 0}, {10, 0}, {11, 10}}), work<sx_complex>(*f, in, 3, 3));
    // The delay is ntaps / 2 counted from the oldest item. For 4 taps that is index 2, which is
    // one item behind the newest and not two.
    struct Case {
        size_t ntaps;
        unsigned delay;
    } cases[] = {{4, 2}, {5, 2}, {1, 0}};
    for (const Case& c : cases) {
        std::vector<float> taps(c.ntaps, 0);
        auto g = sx_make_filter_delay_fc(taps);
        std::vector<float> x(c.ntaps);
        for (size_t i = 0; i < x.size(); i++)
            x[i] = float(i + 1);
        EXPECT_EQ(x[c.delay], work<sx_complex>(*g, x, 1, 1)[0].real()) << c.ntaps;
    }
    EXPECT_THROW(sx_make_filter_delay_fc({}), std::invalid_argument);
}

// The first input gives the real part and the second the filtered one. The imaginary parts are 100
// and 160, with tap 1 on the newest item of the window.
TEST(FilterDelayFc, TwoInputsFeedTheTwoParts)
{
    auto f = sx_make_filter_delay_fc({1, 2, 3});
    const std::vector<float> a{1, 2, 3, 4}, b{10, 20, 30, 40};
    std::vector<sx_complex> out(2);
    std::vector<const void*> ins{a.data(), b.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(2, f->work(2, ins, outs));
    EXPECT_EQ(sx_complex(2, 1 * 30 + 2 * 20 + 3 * 10), out[0]);
    EXPECT_EQ(sx_complex(3, 1 * 40 + 2 * 30 + 3 * 20), out[1]);
}

namespace {
class HilbertGraph : public fbtest::scheduler_graph {};
} // namespace

TEST_P(HilbertGraph, ImaginaryPartAgreesWithScipyInThePassband)
{
    const std::string tag = std::string("hilbert_") + GetParam();
    const int nfft = 1024;
    sxtest::run_oracle("recursive_filters.py", "hilbert " + tag + " " + std::to_string(nfft));
    const auto x = sxtest::read_vector<float>(tag + ".x");
    const auto want = sxtest::read_vector<double>(tag + ".h");
    const unsigned ntaps = 129, c = ntaps / 2;
    std::vector<sx_complex> first;
    for (int cap : fbtest::graph_caps) {
        const auto out = fbtest::run_graph<sx_complex>(sx_make_hilbert_fc(ntaps), x, cap);
        ASSERT_EQ(x.size(), out.size());
        // Starts at 128, the first output whose 129-item window holds no zeros from before the
        // stream.
        for (size_t i = ntaps - 1; i < out.size(); i++) {
            // The reference is one period of nfft values, so the index wraps. Subtracting c = 64
            // undoes the filter delay: output 128 is compared with entry 64.
            const size_t k = (i - c) % size_t(nfft);
            ASSERT_EQ(x[i - c], out[i].real()) << i;
            // The rectangular design ripples by a few hundredths in the band.
            ASSERT_NEAR(want[k], out[i].imag(), 0.03) << "cap " << cap << " item " << i;
        }
        if (first.empty())
            first = out;
        EXPECT_EQ(first, out);
    }
}

// Output 0 shows the start: its real part is 0, as a has no item before the first, and its
// imaginary part is 0.5 * -6 = -3 from the first item of b alone.
TEST_P(HilbertGraph, FilterDelayWithTwoInputsUnderEveryCap)
{
    std::vector<float> a, b;
    for (int i = 0; i < 500; i++) {
        a.push_back(float(i % 17));
        b.push_back(float((i * 7) % 13) - 6);
    }
    const std::vector<float> taps{0.5f, -1, 2, 0.25f};
    std::vector<sx_complex> first;
    for (int cap : fbtest::graph_caps) {
        sx_top_block_sptr tb = sx_make_top_block("filter_delay");
        auto sa = sx_make_vector_source_f(a, false, 1);
        auto sb = sx_make_vector_source_f(b, false, 1);
        auto f = sx_make_filter_delay_fc(taps);
        auto sink = sx_make_vector_sink_c(1);
        tb->connect(sa, 0, f, 0);
        // Port 1 feeds the filter. Without this connection the imaginary part would be computed
        // from a.
        tb->connect(sb, 0, f, 1);
        tb->connect(f, 0, sink, 0);
        tb->run(cap);
        const auto out = sink->data();
        ASSERT_EQ(a.size(), out.size());
        for (size_t i = 0; i < out.size(); i++) {
            // Zeros ahead of both streams; window item 2 of 4 is one item back.
            auto at = [](const std::vector<float>& v, long j) {
                return j < 0 ? 0.0f : v[size_t(j)];
            };
            // Signed, because n - k goes below zero for the first three outputs and an unsigned
            // index would wrap past the zero check.
            const long n = long(i);
            float s = 0;
            for (long k = 0; k < 4; k++)
                s += taps[size_t(k)] * at(b, n - k);
            // The real part is a copy and must match exactly, while the sum may differ by
            // rounding.
            ASSERT_EQ(at(a, n - 1), out[i].real()) << i;
            ASSERT_NEAR(s, out[i].imag(), 1e-5) << i;
        }
        if (first.empty())
            first = out;
        EXPECT_EQ(first, out);
    }
}

FBTEST_EACH_SCHEDULER(HilbertGraph);
