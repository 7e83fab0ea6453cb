/*
 * Exercises the blocks that output the sum of the last length items times a scale, both of which
 * can be changed while a graph runs. In direct calls the input starts with the history, so n
 * outputs need n + length - 1 items. A change made through set_length_and_scale stays pending
 * until the next work call, which installs it, writes nothing and returns 0; later calls use the
 * new window. Graph tests check that results do not depend on how the stream is cut into calls,
 * and that changes made during a run keep outputs within bounds.
 */
#include "families_support.h"

#include <sx_head.h>
#include <sx_moving_average.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// One call with `in` as the whole input (history items first).
std::vector<sx_complex> call(const sx_moving_average_cc_sptr& m, const std::vector<sx_complex>& in,
                             int noutput_items, int expected_ret)
{
    // The filler -99 makes an unwritten item visible in the comparison. work may return fewer
    // items than asked, so the expected return value is a separate argument.
    std::vector<sx_complex> out(size_t(noutput_items), sx_complex(-99, -99));
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(expected_ret, m->work(noutput_items, ins, outs));
    // Drops the items that the call did not claim to have produced.
    out.resize(size_t(std::max(expected_ret, 0)));
    return out;
}

} // namespace

TEST(MovingAverage, WindowSumsScaled)
{
    // Length 1 with scale 1 is a plain copy and needs no earlier items, hence the history of 1.
    auto one = sx_make_moving_average_cc(1, {1, 0}, 100);
    EXPECT_EQ("moving_average_cc", one->name());
    EXPECT_EQ(1u, one->history());
    std::vector<sx_complex> in{{1, 2}, {-3, 4}, {5, -6}};
    EXPECT_EQ(in, call(one, in, 3, 3));

    auto three = sx_make_moving_average_cc(3, {1, 0}, 100);
    EXPECT_EQ(3u, three->history());
    // History items a, b ahead of c, d.
    std::vector<sx_complex> abcd{{1, 1}, {2, 0}, {4, -1}, {8, 3}};
    // Length 3 makes two outputs from four items: 1 + 2 + 4 = 7 with 1 + 0 - 1 = 0, then 2 + 4 + 8
    // = 14 with 0 - 1 + 3 = 2.
    EXPECT_EQ((std::vector<sx_complex>{{7, 0}, {14, 2}}), call(three, abcd, 2, 2));

    // A complex scale multiplies the window sum: (7 + 0i)(0 + 2i) = 0 + 14i.
    auto rot = sx_make_moving_average_cc(3, {0, 2}, 100);
    // The second window is (14 + 2i)(0 + 2i) = -4 + 28i.
    EXPECT_EQ((std::vector<sx_complex>{{0, 14}, {-4, 28}}), call(rot, abcd, 2, 2));
}

TEST(MovingAverage, ProducesAtMostMaxPerCall)
{
    // The last argument caps the items of one call: 10 are asked for, 4 are returned. The 11
    // inputs would have been enough for all 10 at length 2.
    auto m = sx_make_moving_average_cc(2, {1, 0}, 4);
    std::vector<sx_complex> in(11, {1, 0});
    EXPECT_EQ(std::vector<sx_complex>(4, {2, 0}), call(m, in, 10, 4));
    EXPECT_TRUE(call(m, in, 0, 0).empty());
}

TEST(MovingAverage, RequestAppliesOnNextCallWhichReturnsZero)
{
    auto m = sx_make_moving_average_cc(2, {1, 0}, 100);
    m->set_length_and_scale(3, {1, 0});
    m->set_length_and_scale(5, {2, 0}); // replaces the first request
    // Twenty items cover the larger window too, as 10 outputs at length 5 read 14 items.
    std::vector<sx_complex> in(20, {1, 0});
    // The installing call produces nothing because its input was laid out for the old history.
    // Only after it does history() report 5, and the caller can then supply four earlier items.
    EXPECT_TRUE(call(m, in, 10, 0).empty());
    EXPECT_EQ(5u, m->history());
    // Five ones times scale 2 give 10, which also shows that the first request, length 3, was
    // dropped.
    EXPECT_EQ(std::vector<sx_complex>(10, {10, 0}), call(m, in, 10, 10));

    // A pending request is applied by a call without items too.
    m->set_length_and_scale(1, {3, 0});
    EXPECT_TRUE(call(m, in, 0, 0).empty());
    EXPECT_EQ(1u, m->history());
}

TEST(MovingAverage, LengthAndCapBelowOneAreRefused)
{
    EXPECT_THROW(sx_make_moving_average_cc(0, {1, 0}, 10), std::invalid_argument);
    EXPECT_THROW(sx_make_moving_average_cc(-3, {1, 0}, 10), std::invalid_argument);
    EXPECT_THROW(sx_make_moving_average_cc(4, {1, 0}, 0), std::invalid_argument);
    auto m = sx_make_moving_average_cc(4, {1, 0}, 10);
    EXPECT_THROW(m->set_length_and_scale(0, {1, 0}), std::invalid_argument);
    // The refused request leaves nothing pending.
    std::vector<sx_complex> in(13, {1, 0});
    // Had the refused request been stored, this call would return 0. It returns 10 items of 4, the
    // sum at the old length.
    EXPECT_EQ(std::vector<sx_complex>(10, {4, 0}), call(m, in, 10, 10));
}

TEST(MovingAverage, GraphResultDoesNotDependOnCallSizes)
{
    struct Case {
        const char* scheduler;
        int max_noutput_items;
    };
    const Case cases[] = {{"STS", 1}, {"STS", 7}, {"STS", 100000}, {"TPB", 7}, {"TPB", 100000}};
    std::vector<sx_complex> data;
    for (int i = 0; i < 3000; i++)
        data.push_back(sx_complex(float(i % 17), float((i * 5) % 11) - 5.0f));
    // Expected: 0.5 times the sum of the last 4 items, zeros ahead of the stream.
    std::vector<sx_complex> expected;
    // Near the start the window is shorter: for i = 1 it adds items 1 and 0, and the missing two
    // count as zero.
    for (size_t i = 0; i < data.size(); i++) {
        sx_complex s(0, 0);
        for (size_t k = 0; k < 4; k++)
            if (i >= k)
                s += data[i - k];
        // The inputs are small whole numbers, so sums and their halves are exact in float and the
        // results can be compared with ==.
        expected.push_back(s * sx_complex(0.5f, 0));
    }
    for (const Case& k : cases) {
        // Set before the graph is built and removed after the run, so that the next case starts
        // without it.
        setenv("SX_SCHEDULER", k.scheduler, 1);
        auto tb = sx_make_top_block("top");
        auto src = sx_make_vector_source_c(data, false, 1);
        // The block's own cap of 50 also applies when the scheduler allows 100000 items per call.
        auto m = sx_make_moving_average_cc(4, {0.5f, 0}, 50);
        auto snk = sx_make_vector_sink_c(1);
        tb->connect(src, 0, m, 0);
        tb->connect(m, 0, snk, 0);
        tb->run(k.max_noutput_items);
        unsetenv("SX_SCHEDULER");
        EXPECT_EQ(expected, snk->data()) << k.scheduler << " " << k.max_noutput_items;
    }
}

TEST(MovingAverage, RequestsFromAnotherThreadWhileTheGraphRuns)
{
    for (const char* sched : {"STS", "TPB"}) {
        setenv("SX_SCHEDULER", sched, 1);
        auto tb = sx_make_top_block("top");
        // The source repeats its 100 ones without end, so the head block is what stops the graph,
        // after 100000 items.
        auto src = sx_make_vector_source_c(std::vector<sx_complex>(100, {1, 0}), true, 1);
        auto m = sx_make_moving_average_cc(2, {1, 0}, 64);
        auto head = sx_make_head(sizeof(sx_complex), 100000);
        auto snk = sx_make_vector_sink_c(1);
        tb->connect(src, 0, m, 0);
        tb->connect(m, 0, head, 0);
        tb->connect(head, 0, snk, 0);
        tb->start();
        // Lengths cycle through 1 to 6 while the graph runs. Timing decides which requests get
        // installed, so the checks below hold for any mix of them.
        for (int i = 0; i < 500; i++)
            m->set_length_and_scale(1 + i % 6, {1, 0});
        tb->wait();
        unsetenv("SX_SCHEDULER");
        // Read after wait has returned, when the graph is done writing to the sink.
        const auto out = snk->data();
        ASSERT_EQ(100000u, out.size());
        // Every output is a window sum of ones (zeros ahead of the stream).
        for (const sx_complex& v : out) {
            ASSERT_EQ(0.0f, v.imag());
            // A window of at most six ones sums to a whole number from 0 to 6. A fraction or a
            // larger value would mean that a running sum went wrong across a length change.
            ASSERT_TRUE(v.real() >= 0.0f && v.real() <= 6.0f && v.real() == float(int(v.real())))
                << v.real();
        }
    }
}

TEST(MovingAverage, RealAndIntegerMembersWrapPerType)
{
    using famtest::call;
    EXPECT_EQ("moving_average_ff", sx_make_moving_average_ff(3, 0.5f, 10)->name());
    // Length 3, scale 0.5, fed 2, 4, 6, 8: the full windows give 6 and 9.
    EXPECT_EQ((std::vector<float>{6, 9}), call<float>(sx_make_moving_average_ff(3, 0.5f, 10), 2, 2,
                                                      std::vector<float>{2, 4, 6, 8}));
    // 16384 * 2 = 32768 wraps to -32768 in the scaling; the next check wraps in the sum, 32767 +
    // 1.
    EXPECT_EQ(std::vector<int16_t>{-32768}, call<int16_t>(sx_make_moving_average_ss(1, 2, 10), 1, 1,
                                                          std::vector<int16_t>{16384}));
    EXPECT_EQ(std::vector<int16_t>{-32768}, call<int16_t>(sx_make_moving_average_ss(2, 1, 10), 1, 1,
                                                          std::vector<int16_t>{32767, 1}));
    EXPECT_EQ(
        std::vector<int32_t>{-2147483647 - 1},
        call<int32_t>(sx_make_moving_average_ii(1, 2, 10), 1, 1, std::vector<int32_t>{1073741824}));
    // Length 1: -0.0 counts as +0.0 (the sum starts at +0.0).
    EXPECT_FALSE(std::signbit(
        call<float>(sx_make_moving_average_ff(1, 1, 10), 1, 1, std::vector<float>{-0.0f})[0]));
}

TEST(MovingAverage, LengthChangesMoveNoReadPosition)
{
    // Makes the call that installs a pending request. famtest::call does not fit, as it expects
    // the full item count back; here the return value is handed to the caller and the filler 55
    // must survive.
    auto install = [](const sx_moving_average_ii_sptr& b, std::vector<int32_t>& in) {
        std::vector<int32_t> out(4, 55);
        std::vector<const void*> ins{in.data()};
        std::vector<void*> outs{out.data()};
        const int r = b->work(2, ins, outs);
        EXPECT_EQ(std::vector<int32_t>(4, 55), out); // nothing written
        return r;
    };
    // Length 3 -> 5: the call after the change takes its first new item
    // four items after its first input item, so two items end no window.
    auto m = sx_make_moving_average_ii(3, 1, 100);
    // Powers of two make each sum name its items: 7 = 1 + 2 + 4 and 14 = 2 + 4 + 8, so a window
    // shifted by one item could not pass.
    std::vector<int32_t> in{1, 2, 4, 8, 16, 32, 64, 128};
    EXPECT_EQ((std::vector<int32_t>{7, 14}), famtest::call<int32_t>(m, 2, 2, in));
    m->set_length_and_scale(5, 1);
    EXPECT_EQ(0, install(m, in));
    EXPECT_EQ(5u, m->history());
    // 31 = 1 + 2 + 4 + 8 + 16, so the longer window still begins at the first item of the input
    // buffer.
    EXPECT_EQ((std::vector<int32_t>{31, 62}), famtest::call<int32_t>(m, 2, 2, in));
    m->set_length_and_scale(3, 1);
    EXPECT_EQ(0, install(m, in));
    // After shrinking to 3 the first window is again 1 + 2 + 4: a shorter length does not skip
    // ahead in the buffer.
    EXPECT_EQ((std::vector<int32_t>{7, 14}), famtest::call<int32_t>(m, 2, 2, in));
}

class MovingSumGraph : public famtest::SchedulerTest {};

TEST_P(MovingSumGraph, MatchesScaledConvolution)
{
    famtest::run_oracle_once();
    // The blocks are built anew for each cap, because a run leaves state in them. Their own caps
    // (37, 4 and 1000) combine with the scheduler's in different ways.
    for (int cap : famtest::call_caps()) {
        SCOPED_TRACE(cap);
        EXPECT_EQ(sxtest::read_vector<int16_t>("moving_ss.out"),
                  famtest::run_graph<int16_t>(sx_make_moving_average_ss(5, 3, 37),
                                              std::vector<std::vector<int16_t>>{
                                                  sxtest::read_vector<int16_t>("moving_ss.in")},
                                              1, 1, cap));
        EXPECT_EQ(sxtest::read_vector<int32_t>("moving_ii.out"),
                  famtest::run_graph<int32_t>(sx_make_moving_average_ii(5, -7, 4),
                                              std::vector<std::vector<int32_t>>{
                                                  sxtest::read_vector<int32_t>("moving_ii.in")},
                                              1, 1, cap));
        EXPECT_EQ(sxtest::read_vector<float>("moving_ff.out"),
                  famtest::run_graph<float>(
                      sx_make_moving_average_ff(5, 0.5f, 1000),
                      std::vector<std::vector<float>>{sxtest::read_vector<float>("moving_ff.in")},
                      1, 1, cap));
    }
}

TEST_P(MovingSumGraph, SetLengthAndScaleFromAnotherThread)
{
    sx_top_block_sptr tb = sx_make_top_block("moving_live");
    auto src = sx_make_vector_source<int16_t>(std::vector<int16_t>(64, 1), true, 1);
    auto m = sx_make_moving_average_ss(2, 1, 64);
    // The source repeats, so this limit of 200000 items ends the run.
    auto head = sx_make_head(sizeof(int16_t), 200000);
    auto sink = sx_make_vector_sink<int16_t>(1);
    tb->connect(src, 0, m, 0);
    tb->connect(m, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->start();
    // The lambda holds m by reference, so the thread has to be joined while m is still in scope.
    std::thread setter([&] {
        for (int i = 0; i < 1000; i++)
            m->set_length_and_scale(1 + i % 5, int16_t(1 + i % 3));
    });
    // Joined before any check can leave the test early, as destroying a joinable std::thread ends
    // the process.
    setter.join();
    tb->wait();
    // Every output is length * scale of a whole pair (ones and zeros ahead
    // of the stream): at most 5 * 3, never a pair mixed from two requests
    // beyond that bound.
    for (int16_t v : sink->data())
        ASSERT_TRUE(v >= 0 && v <= 15) << v;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, MovingSumGraph, ::testing::Values("TPB", "STS"));
