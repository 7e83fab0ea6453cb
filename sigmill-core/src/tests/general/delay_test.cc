/*
 * Checks the delay block in two ways. DelayDriver calls general_work() by hand, so tests can fix
 * the size of each call and see item by item how a new delay is reached by inserting zeros or
 * dropping input. The DelayGraph tests run the block under both schedulers, where counting_source
 * changes the delay in mid-stream and expect_one_change() finds the place where it took effect. A
 * delay of n shows as a history of n + 1, and n preloaded zeros come out first.
 */
#include <sx_delay.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// Drives the general_work of one delay by hand through real buffers, the way
// the executor does: inputs come with the history preload, outputs are read
// back after each call.
class DelayDriver {
  public:
    // The preload of history() - 1 items is fixed here, so the block must already have its
    // starting delay; a later set_delay() is left to general_work() to carry out. The readers on
    // the outputs belong to no block and serve pull().
    DelayDriver(const sx_delay_sptr& block, int nstreams) : d_block(block)
    {
        block->set_detail(sx_make_block_detail(nstreams, nstreams));
        for (int i = 0; i < nstreams; i++) {
            sx_buffer_sptr up = sx_make_buffer(4096, sizeof(int), sx_block_sptr());
            block->detail()->set_input(
                i, sx_buffer_add_reader(up, static_cast<int>(block->history()) - 1, block));
            d_up.push_back(up);
            sx_buffer_sptr out = sx_make_buffer(4096, sizeof(int), block);
            block->detail()->set_output(i, out);
            d_down.push_back(sx_buffer_add_reader(out, 0, sx_block_sptr()));
        }
    }
    // The tests hold their own pointer to the block, which outlives the driver, so the detail with
    // its buffers is taken off again.
    ~DelayDriver() { d_block->set_detail(sx_block_detail_sptr()); }

    void push(int stream, const std::vector<int>& items)
    {
        // Items are copied first and announced afterwards. They have to fit into the free space,
        // as the few items of these tests do.
        std::memcpy(d_up[stream]->write_pointer(), items.data(), items.size() * sizeof(int));
        d_up[stream]->update_write_pointer(static_cast<int>(items.size()));
    }

    // One call for n output items; the scheduler's promise that the inputs
    // hold what forecast asks for is checked first.
    int call(int n)
    {
        sx_block_detail_sptr d = d_block->detail();
        std::vector<int> required(d->ninputs()), available(d->ninputs());
        std::vector<const void*> in(d->ninputs());
        std::vector<void*> out(d->noutputs());
        d_block->forecast(n, required);
        for (unsigned i = 0; i < d->ninputs(); i++) {
            available[i] = d->input(i)->items_available();
            EXPECT_GE(available[i], required[i]);
            in[i] = d->input(i)->read_pointer();
        }
        for (unsigned j = 0; j < d->noutputs(); j++)
            out[j] = d->output(j)->write_pointer();
        // general_work() does its own consuming, which can differ from what it produces while a
        // change of delay is pending. The driver therefore advances the outputs alone, and not at
        // all when the result is 0 or negative.
        int r = d_block->general_work(n, available, in, out);
        if (r > 0)
            d->produce_each(r);
        return r;
    }

    // Takes all that was produced since the last pull and moves the reader past it, so successive
    // pulls do not overlap.
    std::vector<int> pull(int stream)
    {
        const sx_buffer_reader_sptr& r = d_down[stream];
        int n = r->items_available();
        const int* p = static_cast<const int*>(r->read_pointer());
        std::vector<int> items(p, p + n);
        r->update_read_pointer(n);
        return items;
    }

    // Counts the preloaded zeros as well: with a delay of 2, a first call of 4 passes 0, 0, 1, 2
    // and gives 4 here.
    uint64_t consumed(int stream) { return d_block->nitems_read(stream); }

  private:
    sx_delay_sptr d_block;
    std::vector<sx_buffer_sptr> d_up;
    std::vector<sx_buffer_reader_sptr> d_down;
};

std::vector<int> counting(int first, int n)
{
    std::vector<int> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(Delay, OutputIsTheInputShiftedByTheDelay)
{
    struct Case {
        int delay;
        std::vector<int> want;
    } cases[] = {
        {0, {1, 2, 3, 4, 5}},
        {3, {0, 0, 0, 1, 2}},
        {1, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        sx_delay_sptr d = sx_make_delay(sizeof(int), c.delay);
        EXPECT_EQ(d->name(), "delay");
        EXPECT_EQ(d->history(), static_cast<unsigned>(c.delay) + 1);
        DelayDriver drv(d, 1);
        drv.push(0, {1, 2, 3, 4, 5});
        EXPECT_EQ(drv.call(5), 5);
        EXPECT_EQ(drv.pull(0), c.want);
    }
}

TEST(Delay, ForecastAsksExactlyTheOutputCount)
{
    sx_delay_sptr d = sx_make_delay(sizeof(int), 7);
    // Filled with -1 so that an entry left untouched would show. The delay of 7 adds nothing to
    // the 11 asked for, as the preload already covers it.
    std::vector<int> required(3, -1);
    d->forecast(11, required);
    EXPECT_EQ(required, std::vector<int>(3, 11));
}

TEST(Delay, GrowthInsertsZerosWithoutLosingInput)
{
    sx_delay_sptr d = sx_make_delay(sizeof(int), 2);
    DelayDriver drv(d, 1);
    drv.push(0, counting(1, 20));
    EXPECT_EQ(drv.call(4), 4);
    EXPECT_EQ(drv.pull(0), (std::vector<int>{0, 0, 1, 2}));

    d->set_delay(5);
    EXPECT_EQ(d->history(), 6u);
    // The three new zero items come first, split over calls if need be.
    EXPECT_EQ(drv.call(2), 2);
    // Still 4, because the two items just made were inserted zeros and took no input. The next
    // call adds the third zero and goes on with 3.
    EXPECT_EQ(drv.consumed(0), 4u);
    EXPECT_EQ(drv.call(4), 4);
    EXPECT_EQ(drv.call(3), 3);
    std::vector<int> want{0, 0, 0, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(drv.pull(0), want);
}

TEST(Delay, ShrinkDropsExactlyTheDifference)
{
    sx_delay_sptr d = sx_make_delay(sizeof(int), 4);
    DelayDriver drv(d, 1);
    drv.push(0, counting(1, 30));
    EXPECT_EQ(drv.call(6), 6);
    EXPECT_EQ(drv.pull(0), (std::vector<int>{0, 0, 0, 0, 1, 2}));

    d->set_delay(1);
    EXPECT_EQ(d->history(), 2u);
    // A drop of 3 with calls of 2: the first call consumes 2 and returns 0,
    // the second drops 1 more and passes 1.
    EXPECT_EQ(drv.call(2), 0);
    // 6 from the first call plus the 2 dropped here. The next call brings it to 10 by dropping 5
    // and passing 6.
    EXPECT_EQ(drv.consumed(0), 8u);
    EXPECT_EQ(drv.call(2), 1);
    EXPECT_EQ(drv.consumed(0), 10u);
    EXPECT_EQ(drv.call(4), 4);
    EXPECT_EQ(drv.pull(0), (std::vector<int>{6, 7, 8, 9, 10}));
}

TEST(Delay, ChangesBeforeTheNextCallAddUp)
{
    // 5 -> 8 -> 6 leaves one item to insert; setting the current delay
    // again changes nothing.
    sx_delay_sptr d = sx_make_delay(sizeof(int), 5);
    DelayDriver drv(d, 1);
    drv.push(0, counting(1, 10));
    EXPECT_EQ(drv.call(6), 6);
    drv.pull(0);
    d->set_delay(8);
    d->set_delay(6);
    d->set_delay(6);
    EXPECT_EQ(d->history(), 7u);
    // One inserted zero, then 2 and 3, since the first call ended on item 1 after five zeros.
    EXPECT_EQ(drv.call(3), 3);
    EXPECT_EQ(drv.pull(0), (std::vector<int>{0, 2, 3}));
}

TEST(Delay, StreamsAreDelayedAlike)
{
    sx_delay_sptr d = sx_make_delay(sizeof(int), 2);
    DelayDriver drv(d, 2);
    drv.push(0, counting(1, 10));
    drv.push(1, counting(101, 10));
    EXPECT_EQ(drv.call(3), 3);
    d->set_delay(0);
    // The drop of 2 takes up half of the call: the second and third item of each stream go, the
    // fourth and fifth pass, so the result is 2.
    EXPECT_EQ(drv.call(4), 2);
    EXPECT_EQ(drv.consumed(0), drv.consumed(1));
    EXPECT_EQ(drv.pull(0), (std::vector<int>{0, 0, 1, 4, 5}));
    EXPECT_EQ(drv.pull(1), (std::vector<int>{0, 0, 101, 104, 105}));
}

TEST(Delay, NegativeDelayIsRefused)
{
    EXPECT_THROW(sx_make_delay(sizeof(int), -1), std::invalid_argument);
    sx_delay_sptr d = sx_make_delay(sizeof(int), 3);
    EXPECT_THROW(d->set_delay(-2), std::invalid_argument);
    // The refused value must leave the history at 3 + 1.
    EXPECT_EQ(d->history(), 4u);
    // Nothing became pending either.
    DelayDriver drv(d, 1);
    drv.push(0, {1, 2, 3, 4});
    EXPECT_EQ(drv.call(4), 4);
    EXPECT_EQ(drv.pull(0), (std::vector<int>{0, 0, 0, 1}));
}

TEST(Delay, UnequalStreamCountsAreRefused)
{
    sx_delay_sptr d = sx_make_delay(sizeof(int), 1);
    EXPECT_TRUE(d->check_topology(2, 2));
    EXPECT_FALSE(d->check_topology(2, 1));
    EXPECT_FALSE(d->check_topology(1, 2));
}

// A source of the counting values 1, 2, ... n that calls `hook` once it has
// produced `at` items, from its own scheduler thread.
class counting_source : public sx_sync_block {
  public:
    counting_source(int n, int at, std::function<void()> hook)
        : sx_sync_block("counting_source", sx_make_io_signature(0, 0, 0),
                        sx_make_io_signature(1, 1, sizeof(int))),
          d_n(n), d_at(at), d_hook(std::move(hook))
    {
    }
    int work(int noutput_items, std::vector<const void*>&, std::vector<void*>& out) override
    {
        if (d_next > d_n)
            return SX_WORK_FINISHED;
        // Stops exactly at n: with n = 3000 and d_next = 2999, a larger call gets 2 items, and the
        // call after it finishes.
        int m = std::min(noutput_items, d_n - d_next + 1);
        int* o = static_cast<int*>(out[0]);
        for (int i = 0; i < m; i++)
            o[i] = d_next++;
        // Fires in the call that writes item d_at, before work() returns and so before this call's
        // items are handed on. Clearing the hook makes it fire once.
        if (d_hook && d_next > d_at) {
            d_hook();
            d_hook = nullptr;
        }
        return m;
    }

  private:
    int d_n, d_at;
    int d_next = 1;
    std::function<void()> d_hook;
};

class DelayGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// One item per call spreads a change over as many calls as possible, 7 divides neither 500 nor
// 3000, and 100000 is more than either stream holds.
const int kCallSizes[] = {1, 7, 100000};

TEST_P(DelayGraph, ShiftDoesNotDependOnCallSizes)
{
    const std::vector<int> in = counting(1, 500);
    for (int max_n : kCallSizes) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("delay");
        auto src = sx_make_vector_source_i(in, false, 1);
        auto d = sx_make_delay(sizeof(int), 3);
        auto sink = sx_make_vector_sink_i(1);
        tb->connect(src, 0, d, 0);
        tb->connect(d, 0, sink, 0);
        tb->run(max_n);
        // All 500 inputs follow the zeros, 503 items in total: the delay lengthens the stream and
        // does not hold back the last three.
        std::vector<int> want(3, 0);
        want.insert(want.end(), in.begin(), in.end());
        EXPECT_EQ(sink->data(), want);
    }
}

// The output is the preloaded stream (delay zeros, then 1 ... n) with, at
// one point, `grow` zero items inserted or `-grow` items dropped.
void expect_one_change(const std::vector<int>& out, int delay, int n, int grow)
{
    std::vector<int> x(delay, 0);
    for (int v = 1; v <= n; v++)
        x.push_back(v);
    // The place of the change depends on timing, so the first item that differs is taken for it.
    // If zeros went in among the preloaded ones, p stops at the end of that run, which gives the
    // same sequence.
    size_t p = 0;
    while (p < out.size() && p < x.size() && out[p] == x[p])
        p++;
    std::vector<int> want(x.begin(), x.begin() + p);
    if (grow > 0) {
        want.insert(want.end(), grow, 0);
        want.insert(want.end(), x.begin() + p, x.end());
    } else {
        // grow is negative here, so p - grow skips ahead: p = 900 and grow = -3 resume at 903.
        // min() keeps the iterator within x when the drop reaches past the end.
        want.insert(want.end(), x.begin() + std::min(x.size(), p - grow), x.end());
    }
    EXPECT_EQ(out, want) << "change at output item " << p;
}

TEST_P(DelayGraph, ChangeWhileRunningShiftsByTheDifference)
{
    struct Case {
        int from, to;
    } cases[] = {{2, 5}, {4, 1}, {0, 9}, {6, 0}};
    const int n = 3000;
    for (const Case& c : cases) {
        for (int max_n : kCallSizes) {
            SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << ", " << max_n);
            sx_top_block_sptr tb = sx_make_top_block("delay");
            auto d = sx_make_delay(sizeof(int), c.from);
            // The hook gets a plain pointer, which stays valid because d lives until the end of
            // the loop body, after run() is back.
            sx_delay* dp = d.get();
            int to = c.to;
            auto src = std::make_shared<counting_source>(n, 1000, [dp, to] { dp->set_delay(to); });
            auto sink = sx_make_vector_sink_i(1);
            tb->connect(src, 0, d, 0);
            tb->connect(d, 0, sink, 0);
            tb->run(max_n);
            EXPECT_EQ(d->history(), static_cast<unsigned>(c.to) + 1);
            expect_one_change(sink->data(), c.from, n, c.to - c.from);
        }
    }
}

TEST_P(DelayGraph, GraphWithUnequalStreamCountsFailsValidation)
{
    sx_top_block_sptr tb = sx_make_top_block("delay");
    auto src = sx_make_vector_source_i({1, 2, 3}, false, 1);
    auto d = sx_make_delay(sizeof(int), 1);
    auto s0 = sx_make_vector_sink_i(1);
    auto s1 = sx_make_vector_sink_i(1);
    tb->connect(src, 0, d, 0);
    tb->connect(d, 0, s0, 0);
    tb->connect(d, 1, s1, 0);
    // connect() accepts one input against two outputs; the mismatch is reported when run() checks
    // the graph.
    EXPECT_THROW(tb->run(), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, DelayGraph, ::testing::Values("STS", "TPB"));

} // namespace
