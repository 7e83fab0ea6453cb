/*
 * Runs loops, gain controls and squelches with different limits on the call size and requires
 * byte-identical output. make_case ties an input and a factory into a graph_case, whose run
 * function makes a new block each time and returns its output as bytes, from one direct work call
 * or from a graph. The direct call is the reference for synchronous blocks, the default graph run
 * for the others. A second test changes settings from another thread while a graph runs and then
 * checks the values left behind.
 */
#include <sx_agc.h>
#include <sx_ctcss_squelch_ff.h>
#include <sx_feedforward_agc_cc.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_pll_carriertracking_cc.h>
#include <sx_pll_freqdet_cf.h>
#include <sx_pll_refout_cc.h>
#include <sx_pwr_squelch.h>
#include <sx_simple_squelch_cc.h>

#include "block_in_graph.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loops, gain controls and squelches in running graphs, each scheduler in
// its own test process.
class SyncGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// The level steps through 1, 2, 3 and 4 every 300 samples and drops to 0.05, below the noise, for
// the last 700 of every 2100. Gain loops thus have steps to follow and squelches have quiet
// stretches. The fixed seed gives the same signal on every call.
std::vector<sx_complex> signal_c(size_t n)
{
    std::mt19937 gen(42);
    std::normal_distribution<float> g(0.0f, 0.2f);
    std::vector<sx_complex> v(n);
    for (size_t i = 0; i < n; i++) {
        const float level = (i / 700) % 3 == 2 ? 0.05f : 1.0f + float((i / 300) % 4);
        // The angle is reduced to one turn while still a double; a large angle cast to float would
        // lose precision.
        v[i] = level * std::polar(1.0f, float(std::fmod(0.05 * i, 6.283185307179586))) +
               sx_complex(g(gen), g(gen));
    }
    return v;
}

// Adds a 100 Hz tone at 8000 samples per second, a period of 80 samples, which are the rate and
// frequency the CTCSS case is made with. v.size() is the index of the sample being appended.
std::vector<float> signal_f(size_t n)
{
    std::vector<float> v;
    for (const sx_complex& c : signal_c(n))
        v.push_back(c.real() +
                    0.8f * std::cos(float(2 * 3.141592653589793 * 100 * v.size() / 8000)));
    return v;
}

// Comparing raw bytes is stricter than comparing floats: 0.0 and -0.0 differ, while NaNs with the
// same bits match.
template <typename T> std::vector<unsigned char> bytes(const std::vector<T>& v)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(v.data());
    return std::vector<unsigned char>(b, b + v.size() * sizeof(T));
}

// One work call of a synchronous block over the whole input, with the
// zeros its history reads before the first item.
template <typename OUT, typename IN>
std::vector<OUT> direct(const std::shared_ptr<sx_sync_block>& block, std::vector<IN> in)
{
    // Taken before the padding, so that it counts the output items. The history() - 1 zeros then
    // go in front, and in.data() points at the oldest history item; with a history of 1 nothing is
    // added.
    const size_t n = in.size();
    in.insert(in.begin(), block->history() - 1, IN(0));
    std::vector<OUT> out(n);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(int(n), block->work(int(n), ins, outs));
    return out;
}

// Hides the item types behind a byte vector, so that blocks of different kinds fit in one table.
struct graph_case {
    const char* name;
    bool sync; // compared with a direct call; otherwise with the default run
    std::function<std::vector<unsigned char>(int)> run; // max_noutput_items; -1: direct
};

template <typename OUT, typename IN, typename MAKE>
graph_case make_case(const char* name, bool sync, const std::vector<IN>& in, MAKE make)
{
    // Input and factory are captured by value, since the case outlives this call. Making the block
    // inside the lambda keeps loop state from leaking between runs. The cast yields null for a
    // block that is not an sx_sync_block, so such a case must have sync false to stay off the
    // direct path.
    return {name, sync, [in, make](int max_items) {
                auto b = make();
                if (max_items < 0)
                    return bytes(direct<OUT>(std::dynamic_pointer_cast<sx_sync_block>(b), in));
                return bytes(sxtest::run_in_graph<OUT>(b, in, max_items));
            }};
}

} // namespace

TEST_P(SyncGraph, OutputDoesNotDependOnTheCallSplit)
{
    const auto c = signal_c(6000);
    const auto f = signal_f(6000);
    const std::vector<graph_case> cases = {
        make_case<sx_complex>("pll_carriertracking_cc", true, c,
                              [] {
                                  // The setters belong to the factory, so every new block starts
                                  // from the same settings.
                                  auto b = sx_make_pll_carriertracking_cc(0.05f, 0.2f, -0.2f);
                                  b->squelch_enable(true);
                                  b->set_lock_threshold(1.5f);
                                  return b;
                              }),
        make_case<sx_complex>("pll_refout_cc", true, c,
                              [] { return sx_make_pll_refout_cc(0.1f, 1, -1); }),
        make_case<float>("pll_freqdet_cf", true, c,
                         [] { return sx_make_pll_freqdet_cf(0.02f, 0.1f, -0.1f); }),
        make_case<sx_complex>("agc_cc", true, c, [] { return sx_make_agc_cc(1e-3f, 1, 1, 0); }),
        make_case<float>("agc_ff", true, f, [] { return sx_make_agc_ff(1e-2f, 1, 1, 5); }),
        make_case<sx_complex>("agc2_cc", true, c,
                              [] { return sx_make_agc2_cc(0.1f, 1e-3f, 1, 1, 0); }),
        make_case<float>("agc2_ff", true, f, [] { return sx_make_agc2_ff(0.05f, 1e-3f, 1, 1, 0); }),
        make_case<sx_complex>("feedforward_agc_cc", true, c,
                              [] { return sx_make_feedforward_agc_cc(50, 1); }),
        make_case<sx_complex>("simple_squelch_cc", true, c,
                              [] { return sx_make_simple_squelch_cc(3, 0.01); }),
        make_case<sx_complex>("pwr_squelch_cc", false, c,
                              [] { return sx_make_pwr_squelch_cc(3, 0.01, 5, true); }),
        make_case<float>("pwr_squelch_ff", false, f,
                         [] { return sx_make_pwr_squelch_ff(0, 0.05, 0, false); }),
        make_case<float>("ctcss_squelch_ff", false, f,
                         [] { return sx_make_ctcss_squelch_ff(8000, 100, 0.2f, 160, 8, true); }),
    };
    for (const graph_case& gc : cases) {
        SCOPED_TRACE(gc.name);
        // Cases with sync false take the run with limit 0 as reference, which shows only that the
        // splits agree with each other.
        const std::vector<unsigned char> want = gc.run(gc.sync ? -1 : 0);
        // Otherwise a block that puts out nothing would pass by comparing empty with empty.
        ASSERT_FALSE(want.empty());
        for (int max_items : sxtest::call_sizes()) {
            SCOPED_TRACE(max_items);
            EXPECT_TRUE(gc.run(max_items) == want);
        }
    }
}

// Setters and getters called from the application thread while the graph
// runs; under ThreadSanitizer this shows any unguarded sharing.
TEST_P(SyncGraph, LiveSettersWhileTheGraphRuns)
{
    auto tb = sx_make_top_block("live");
    // The source repeats, so the head's 300000 items end the run.
    auto src = sx_make_vector_source<sx_complex>(signal_c(4000), true, 1);
    auto head = sx_make_head(sizeof(sx_complex), 300000);
    auto pll = sx_make_pll_carriertracking_cc(0.05f, 0.5f, -0.5f);
    auto fd = sx_make_pll_freqdet_cf(0.05f, 0.5f, -0.5f);
    auto sq = sx_make_simple_squelch_cc(0, 0.1);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, pll, 0);
    tb->connect(head, 0, fd, 0);
    tb->connect(head, 0, sq, 0);
    tb->connect(pll, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->connect(fd, 0, sx_make_null_sink(sizeof(float)), 0);
    tb->connect(sq, 0, sx_make_null_sink(sizeof(sx_complex)), 0);

    std::atomic<bool> done(false);
    // With at most 64 items per call, the 300000 items take at least 4688 calls for the setters to
    // fall between.
    tb->start(64);
    std::thread app([&] {
        // The loop stops early once the graph is done, but the two setters after it run in any
        // case, so the checks below know which values to expect.
        for (int k = 0; k < 20000 && !done.load(); k++) {
            const float x = float(k % 100) / 100.0f;
            pll->set_loop_bandwidth(0.01f + 0.1f * x);
            pll->set_damping_factor(x);
            pll->set_alpha(x);
            pll->set_beta(x * 0.1f);
            pll->set_frequency(x - 0.5f);
            pll->set_phase(10 * x);
            pll->squelch_enable(k % 2 == 0);
            pll->set_lock_threshold(x);
            fd->set_phase(-x);
            fd->set_frequency(x);
            sq->set_alpha(x);
            sq->set_threshold(-10 * x);
            // The volatile store keeps the getter calls from being dropped as unused.
            volatile float sink = pll->get_phase() + pll->get_frequency() + pll->get_alpha() +
                                  pll->get_beta() + pll->get_loop_bandwidth() +
                                  pll->get_damping_factor() + fd->get_frequency() +
                                  float(sq->threshold()) + float(pll->lock_detector());
            (void)sink;
        }
        pll->set_loop_bandwidth(0.125f);
        sq->set_threshold(-7);
    });
    tb->wait();
    done.store(true);
    // Joined before the checks, so no setter runs while the values are read.
    app.join();

    EXPECT_EQ(0.125f, pll->get_loop_bandwidth());
    EXPECT_NEAR(-7.0, sq->threshold(), 1e-12);
    // The loop may have moved phase and frequency since the last setter, so only bounds can be
    // checked. Frequencies up to 0.99 were set on fd, which was made with limits of 0.5 and -0.5,
    // so its bound shows that the limit holds.
    const float ph = pll->get_phase();
    EXPECT_TRUE(std::fabs(ph) <= 6.2831855f) << ph;
    EXPECT_LE(std::fabs(fd->get_frequency()), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, SyncGraph, ::testing::Values("TPB", "STS"));
