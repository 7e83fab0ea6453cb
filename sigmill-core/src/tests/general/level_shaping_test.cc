#include <sx_nlog10_ff.h>
#include <sx_peak_detector2_fb.h>
#include <sx_rail_ff.h>
#include <sx_stretch_ff.h>
#include <sx_threshold_ff.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Calls a one-input, one-output float block's work once over all of `in`.
template <typename B> std::vector<float> run_ff(B& block, const std::vector<float>& in)
{
    std::vector<float> out(in.size(), -99.0f);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    size_t item_floats = block->input_signature()->sizeof_stream_item(0) / sizeof(float);
    int n = static_cast<int>(in.size() / item_floats);
    EXPECT_EQ(n, block->work(n, ins, outs));
    return out;
}

} // namespace

TEST(Threshold, HysteresisKeepsLastStateBetweenAndOnThresholds)
{
    auto t = sx_make_threshold_ff(1.0f, 2.0f, 0.5f);
    EXPECT_EQ("threshold_ff", t->name());
    EXPECT_EQ((std::vector<float>{0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f}),
              run_ff(t, {1.5f, 2.5f, 1.5f, 2.0f, 0.5f, 1.0f}));
    // The state carries into the next call; NaN keeps it.
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f}),
              run_ff(t, {std::numeric_limits<float>::quiet_NaN(), 3.0f}));
}

TEST(Rail, ClipsBetweenRailsLowTestFirst)
{
    auto r = sx_make_rail_ff(-1.0f, 1.0f);
    EXPECT_EQ("rail_ff", r->name());
    EXPECT_EQ((std::vector<float>{-1.0f, 0.25f, 1.0f}), run_ff(r, {-3.0f, 0.25f, 7.0f}));
    auto nan_out = run_ff(r, {std::numeric_limits<float>::quiet_NaN()});
    EXPECT_TRUE(std::isnan(nan_out[0]));

    auto crossed = sx_make_rail_ff(2.0f, 1.0f);
    EXPECT_EQ((std::vector<float>{2.0f, 1.0f}), run_ff(crossed, {0.0f, 2.5f}));
}

TEST(Stretch, RescalesEachVectorAnchoredAtLowerBound)
{
    struct Case {
        float lo;
        std::vector<float> in;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {2.0f, {2, 4, 6}, {2, 1, 0}},
        {-1.0f, {1, 2, 3}, {-0.5f, -0.25f, -0.0f}},
        {1.0f, {0, 0.5f, 1}, {0, 0.5f, 1}}, // largest equals lo: unchanged
    };
    for (const Case& c : cases) {
        auto s = sx_make_stretch_ff(c.lo, 3);
        EXPECT_EQ(c.expected, run_ff(s, c.in)) << "lo " << c.lo;
    }
    // Two vectors in one call are scaled independently.
    auto s = sx_make_stretch_ff(2.0f, 3);
    EXPECT_EQ((std::vector<float>{2, 1, 0, 2, 2, 0}), run_ff(s, {2, 4, 6, 2, 2, 10}));
    // Length 1: an element equal to lo passes, any other becomes 0.
    auto one = sx_make_stretch_ff(3.0f, 1);
    EXPECT_EQ((std::vector<float>{3, 0, 0}), run_ff(one, {3, 7, -1}));
    EXPECT_EQ("stretch_ff", one->name());
    EXPECT_EQ(4, one->input_signature()->sizeof_stream_item(0));
}

TEST(Stretch, ZeroVectorLengthIsRefusedBySignature)
{
    EXPECT_THROW(sx_make_stretch_ff(0.0f, 0), std::invalid_argument);
    EXPECT_THROW(sx_make_nlog10_ff(10.0f, 0, 0.0f), std::invalid_argument);
}

TEST(Nlog10, ScaledLogarithmWithClampAtTinyValues)
{
    auto a = sx_make_nlog10_ff(10.0f, 1, 3.0f);
    EXPECT_EQ("nlog10_ff", a->name());
    EXPECT_FLOAT_EQ(23.0f, run_ff(a, {100.0f})[0]);

    auto b = sx_make_nlog10_ff(10.0f, 2, 0.0f);
    auto out = run_ff(b, {0.0f, -5.0f, 1e-20f, 1.0f});
    const float floor_db = static_cast<float>(10.0 * std::log10(double(float(1e-18))));
    EXPECT_EQ(floor_db, out[0]);
    EXPECT_EQ(floor_db, out[1]);
    EXPECT_EQ(floor_db, out[2]);
    EXPECT_NEAR(-180.0f, out[0], 1e-4);
    EXPECT_EQ(0.0f, out[3]);
    auto nan_out = run_ff(b, {std::numeric_limits<float>::quiet_NaN(), 10.0f});
    EXPECT_TRUE(std::isnan(nan_out[0]));
    EXPECT_FLOAT_EQ(10.0f, nan_out[1]);
}

namespace {

struct PeakCall {
    int ret;
    std::vector<char> flags;
    std::vector<float> avg;
};

// One call of the second peak detector over exactly the given items, with
// output vectors of exactly that size so that any write past them is caught
// by the memory checker.
PeakCall peak_call(const sx_peak_detector2_fb_sptr& p, const std::vector<float>& in, bool with_avg)
{
    PeakCall r;
    r.flags.assign(in.size(), 7);
    r.avg.assign(in.size(), -1.0f);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{r.flags.data()};
    if (with_avg)
        outs.push_back(r.avg.data());
    r.ret = p->work(static_cast<int>(in.size()), ins, outs);
    return r;
}

} // namespace

TEST(PeakDetector2, LookAheadZeroFlagsCandidateAfterStart)
{
    auto p = sx_make_peak_detector2_fb(0.5f, 0, 0.5f);
    EXPECT_EQ("peak_detector2_fb", p->name());
    EXPECT_EQ(1, p->output_signature()->sizeof_stream_item(0));
    EXPECT_EQ(4, p->output_signature()->sizeof_stream_item(1));
    // 5 starts a search and is not itself a candidate; 3 becomes the
    // candidate and 2 ends the search, the average restarting at 2.
    PeakCall c = peak_call(p, {0, 5, 3, 2, 1}, true);
    EXPECT_EQ(5, c.ret);
    EXPECT_EQ((std::vector<char>{0, 0, 1, 0, 0}), c.flags);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 2, 1.5f}), c.avg);
}

// The item that starts a search is never the candidate; the average starts
// at 0 and restarts from the item that ends a search.
TEST(PeakDetector2, StartingItemIsNoCandidateAndTheAverageRestartsAtTheEnd)
{
    const struct {
        int look_ahead;
        std::vector<float> in;
        std::vector<char> flags;
        std::vector<float> avg;
    } cases[] = {
        // 8 starts the search, 5 is the candidate, 3 ends it.
        {0, {0, 8, 5, 3, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 3, 1.5f}},
        {1, {0, 8, 5, 3, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 3, 1.5f}},
        // 9 starts the search and 2 is flagged, not 9.
        {0, {0, 9, 2, 1, 1}, {0, 0, 1, 0, 0}, {0, 0, 0, 1, 1}},
        // The first positive item starts a search against the average 0.
        {0, {3, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look_ahead);
        auto p = sx_make_peak_detector2_fb(0.5f, c.look_ahead, 0.5f);
        PeakCall r = peak_call(p, c.in, true);
        EXPECT_EQ(int(c.in.size()), r.ret);
        EXPECT_EQ(c.flags, r.flags);
        EXPECT_EQ(c.avg, r.avg);
    }
}

TEST(PeakDetector2, AverageFrozenDuringSearchAndOneOutputWritesBytesOnly)
{
    auto p = sx_make_peak_detector2_fb(1.0f, 2, 0.25f);
    // The first positive item starts a search against the initial average
    // of 0; 10 is the candidate, 6 ends the search and restarts the average.
    PeakCall c = peak_call(p, {4, 1, 10, 6, 7, 5, 5, 5, 1}, true);
    EXPECT_EQ(9, c.ret);
    EXPECT_EQ((std::vector<char>{0, 0, 1, 0, 0, 0, 0, 0, 0}), c.flags);
    EXPECT_EQ(
        (std::vector<float>{0, 0, 0, 6, 6.25f, 5.9375f, 5.703125f, 5.52734375f, 4.3955078125f}),
        c.avg);

    auto q = sx_make_peak_detector2_fb(1.0f, 2, 0.25f);
    PeakCall d = peak_call(q, {4, 1, 10, 6, 7, 5, 5, 5, 1}, false);
    EXPECT_EQ(c.flags, d.flags);
    EXPECT_EQ(std::vector<float>(9, -1.0f), d.avg);
}

TEST(PeakDetector2, CallEndingInSearchHandsBackFromItemBeforeCandidate)
{
    auto p = sx_make_peak_detector2_fb(0.5f, 5, 0.5f);
    // 10 starts the search, 4 and 6 are examined; 6 is the candidate at 3.
    PeakCall c = peak_call(p, {0, 10, 4, 6}, false);
    EXPECT_EQ(2, c.ret);
    EXPECT_EQ((std::vector<char>{0, 0, 0, 0}), c.flags);
}

TEST(PeakDetector2, CandidateAtFirstItemNeverGivesNegativeCount)
{
    auto p = sx_make_peak_detector2_fb(0.5f, 5, 0.5f);
    PeakCall a = peak_call(p, {0, 10, 4}, false);
    ASSERT_EQ(1, a.ret); // 4 is the candidate at index 2
    // The next call starts at the starter 10, which now outranks 4 and
    // becomes the candidate at index 0: nothing can be handed on.
    PeakCall b = peak_call(p, {10, 4}, false);
    EXPECT_EQ(0, b.ret);
    EXPECT_EQ((std::vector<char>{0, 0}), b.flags);
    // Offered again with more items, the look-ahead runs out and the
    // candidate at index 0 is flagged.
    PeakCall c = peak_call(p, {10, 4, 4, 4, 4, 4, 4}, false);
    EXPECT_GE(c.ret, 0);
    EXPECT_EQ(1, c.flags[0]);
    int nflags = 0;
    for (char f : c.flags)
        nflags += f;
    EXPECT_EQ(1, nflags);
}

TEST(PeakDetector2, SearchStartingOnLastItemConsumesTheCall)
{
    auto p = sx_make_peak_detector2_fb(0.5f, 1, 0.5f);
    PeakCall a = peak_call(p, {0, 0, 10}, false);
    EXPECT_EQ(3, a.ret);
    PeakCall b = peak_call(p, {3, 2, 1, 0}, false);
    EXPECT_EQ(4, b.ret);
    EXPECT_EQ((std::vector<char>{1, 0, 0, 0}), b.flags);
}

TEST(PeakDetector2, FlagBeyondSingleItemCallLandsOnNextCall)
{
    auto p = sx_make_peak_detector2_fb(0.5f, 0, 0.5f);
    PeakCall a = peak_call(p, {0, 10, 20}, false);
    ASSERT_EQ(1, a.ret); // candidate 20 now stands at index 1
    // One item offered: 10 ends the search, but the candidate lies outside
    // this call's single output item.
    PeakCall b = peak_call(p, {10}, false);
    EXPECT_EQ(1, b.ret);
    EXPECT_EQ((std::vector<char>{0}), b.flags);
    PeakCall c = peak_call(p, {20, 1, 1}, false);
    EXPECT_EQ(1, c.flags[0]);
}

TEST(PeakDetector2, OwedFlagSurvivesCallThatDoesNotProduceIt)
{
    auto p = sx_make_peak_detector2_fb(0.5f, 3, 0.5f);
    ASSERT_EQ(1, peak_call(p, {0, 10, 20}, false).ret);
    // Single items: the look-ahead runs out before a search may end.
    ASSERT_EQ(0, peak_call(p, {10}, false).ret);
    ASSERT_EQ(0, peak_call(p, {10}, false).ret);
    PeakCall end = peak_call(p, {10}, false); // ends the search; 20 is owed its flag
    ASSERT_EQ(1, end.ret);
    EXPECT_EQ(0, end.flags[0]);
    // 20 now starts a new search and 25 becomes its candidate at index 1:
    // the call hands everything on, the owed flag included.
    PeakCall again = peak_call(p, {20, 25}, false);
    ASSERT_EQ(0, again.ret);
    PeakCall last = peak_call(p, {20, 25, 1, 1, 1, 1, 1}, false);
    ASSERT_GE(last.ret, 1);
    EXPECT_EQ(1, last.flags[0]);
    EXPECT_EQ(1, last.flags[1]);
}

TEST(PeakDetector2, ArbitraryCallSizesStayWithinTheirOutput)
{
    // Executor-like driving: each call starts at the first item not yet
    // produced; results are checked against the bounds a caller relies on.
    std::vector<float> signal;
    for (int i = 0; i < 400; i++)
        signal.push_back(float((i * 37) % 23) + ((i % 50) == 10 ? 40.0f : 0.0f));
    const int sizes[] = {1, 2, 1, 3, 1, 1, 7, 2, 1, 5};
    auto p = sx_make_peak_detector2_fb(1.0f, 3, 0.1f);
    std::vector<char> flags(signal.size(), 0);
    size_t pos = 0;
    int k = 0;
    int guard = 0;
    while (pos < signal.size() && guard++ < 10000) {
        size_t n = std::min<size_t>(size_t(sizes[k++ % 10]), signal.size() - pos);
        std::vector<float> in(signal.begin() + long(pos), signal.begin() + long(pos + n));
        PeakCall c = peak_call(p, in, true);
        ASSERT_GE(c.ret, 0);
        ASSERT_LE(c.ret, int(n));
        for (size_t j = 0; j < n; j++)
            flags[pos + j] = c.flags[j];
        pos += size_t(c.ret);
    }
    EXPECT_EQ(signal.size(), pos);
    int nflags = 0;
    for (char f : flags)
        nflags += f;
    EXPECT_GT(nflags, 0);
}
