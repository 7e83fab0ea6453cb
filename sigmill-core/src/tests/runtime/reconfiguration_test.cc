// Reconfiguring a running graph: blocks inserted, replaced, fanned out and
// removed while items flow, under both schedulers.

#include <sx_copy.h>
#include <sx_null_sink.h>
#include <sx_sptr_magic.h>
#include <sx_sync_block.h>
#include <sx_top_block.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

// Counts 0, 1, 2, ... in 32-bit items, a few hundred per call with a short
// pause, and finishes after `total` items.
class counting_source : public sx_sync_block {
public:
    static std::shared_ptr<counting_source> make(int32_t total)
    {
        return std::dynamic_pointer_cast<counting_source>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new counting_source(total)));
    }
    int work(int noutput_items, std::vector<const void*>&, std::vector<void*>& out) override
    {
        if (d_next >= d_total)
            return SX_WORK_FINISHED;
        int n = std::min({ noutput_items, 256, d_total - d_next });
        int32_t* o = static_cast<int32_t*>(out[0]);
        for (int i = 0; i < n; i++)
            o[i] = d_next++;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return n;
    }

private:
    explicit counting_source(int32_t total)
        : sx_sync_block("counting_source", sx_make_io_signature(0, 0, 0),
                        sx_make_io_signature(1, 1, sizeof(int32_t))),
          d_total(total)
    {
    }
    int32_t d_total;
    int32_t d_next = 0;
};

// Checks that what reaches it only ever increases: no item twice, none out
// of order. Gaps are allowed: unread items of a dropped connection go with it.
class order_sink : public sx_sync_block {
public:
    static std::shared_ptr<order_sink> make()
    {
        return std::dynamic_pointer_cast<order_sink>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new order_sink()));
    }
    int work(int noutput_items, std::vector<const void*>& in, std::vector<void*>&) override
    {
        const int32_t* v = static_cast<const int32_t*>(in[0]);
        for (int i = 0; i < noutput_items; i++) {
            if (v[i] <= d_last)
                d_violations++;
            d_last = v[i];
        }
        d_received += noutput_items;
        return noutput_items;
    }
    std::atomic<long> d_received{ 0 };
    std::atomic<long> d_violations{ 0 };

private:
    order_sink()
        : sx_sync_block("order_sink", sx_make_io_signature(1, 1, sizeof(int32_t)),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int32_t d_last = -1;
};

class Reconfiguration : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Waits until the sink has taken `more` further items (or a few seconds passed).
void let_it_flow(const std::shared_ptr<order_sink>& sink, long more)
{
    long target = sink->d_received + more;
    for (int i = 0; i < 5000 && sink->d_received < target; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

TEST_P(Reconfiguration, ItemsArriveOnceAndInOrderThroughEveryRewiring)
{
    // The source never runs out during the test: every step sees items flow.
    auto src = counting_source::make(1 << 30);
    auto sink = order_sink::make();
    sx_top_block_sptr tb = sx_make_top_block("reconfigure");
    tb->connect(src, 0, sink, 0);
    tb->start(4096);
    let_it_flow(sink, 2000);

    // Insert a copy between source and sink.
    auto a = sx_make_copy(sizeof(int32_t));
    tb->lock();
    tb->disconnect(src, 0, sink, 0);
    tb->connect(src, 0, a, 0);
    tb->connect(a, 0, sink, 0);
    tb->unlock();
    let_it_flow(sink, 2000);

    // Replace it by another copy.
    auto b = sx_make_copy(sizeof(int32_t));
    tb->lock();
    tb->disconnect(a);
    tb->connect(src, 0, b, 0);
    tb->connect(b, 0, sink, 0);
    tb->unlock();
    let_it_flow(sink, 2000);

    // Attach a second sink to the copy's output, and let both take items.
    auto second = order_sink::make();
    tb->lock();
    tb->connect(b, 0, second, 0);
    tb->unlock();
    let_it_flow(second, 2000);
    let_it_flow(sink, 2000);

    // Remove the copy and the second sink again, nested locks included.
    tb->lock();
    tb->lock();
    tb->disconnect(b);
    tb->connect(src, 0, sink, 0);
    tb->unlock();
    tb->unlock();
    let_it_flow(sink, 2000);

    tb->stop();
    tb->wait();
    EXPECT_EQ(0, sink->d_violations.load());
    EXPECT_EQ(0, second->d_violations.load());
    EXPECT_GE(sink->d_received.load(), 10000);
    EXPECT_GE(second->d_received.load(), 2000);
}

TEST_P(Reconfiguration, UnchangedRestartLosesNothing)
{
    // With only lock/unlock pairs and no rewiring, every item arrives.
    const int32_t total = 100000;
    auto src = counting_source::make(total);
    auto sink = order_sink::make();
    sx_top_block_sptr tb = sx_make_top_block("restart");
    tb->connect(src, 0, sink, 0);
    tb->start();
    for (int i = 0; i < 5; i++) {
        let_it_flow(sink, 1000);
        tb->lock();
        tb->unlock();
    }
    tb->wait();
    EXPECT_EQ(0, sink->d_violations.load());
    EXPECT_EQ(total, sink->d_received.load());
}

TEST_P(Reconfiguration, StopThenLastUnlockBeforeWaitRestarts)
{
    auto src = counting_source::make(1 << 30);
    auto sink = order_sink::make();
    sx_top_block_sptr tb = sx_make_top_block("restart");
    tb->connect(src, 0, sink, 0);
    tb->start();
    let_it_flow(sink, 1000);
    tb->lock();
    tb->stop();
    tb->unlock(); // running is still set: the graph starts again
    long before = sink->d_received;
    let_it_flow(sink, 1000);
    EXPECT_GT(sink->d_received.load(), before);
    tb->stop();
    tb->wait();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, Reconfiguration, ::testing::Values("TPB", "STS"));
