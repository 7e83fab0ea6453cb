#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

double seconds_since(steady::time_point t)
{
    return std::chrono::duration<double>(steady::now() - t).count();
}

// One work call of n items of itemsize bytes; returns the bytes written.
std::vector<unsigned char> pass(const sx_throttle_sptr& t, int n, size_t itemsize)
{
    std::vector<unsigned char> in(n * itemsize), out(n * itemsize, 0xEE);
    std::iota(in.begin(), in.end(), 1);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(t->work(n, ins, outs), n);
    EXPECT_EQ(out, in);
    return out;
}

// Runs one work call on a thread of its own, as a scheduler would.
struct worker {
    worker(sx_throttle_sptr t, int n)
        : in(n * 4, 7), out(n * 4, 0), thread([this, t, n] {
              std::vector<const void*> ins{in.data()};
              std::vector<void*> outs{out.data()};
              try {
                  result = t->work(n, ins, outs);
              } catch (const boost::thread_interrupted&) {
                  interrupted = true;
              }
              finished = true;
          })
    {
    }
    std::vector<unsigned char> in, out;
    std::atomic<bool> finished{false}, interrupted{false};
    std::atomic<int> result{0};
    boost::thread thread;
};

bool wait_until(const std::atomic<bool>& flag, double limit)
{
    const auto t0 = steady::now();
    while (!flag.load() && seconds_since(t0) < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

} // namespace

TEST(Throttle, NameAndSignatures)
{
    sx_throttle_sptr t = sx_make_throttle(3, 1000);
    EXPECT_EQ(t->name(), "throttle");
    EXPECT_EQ(t->input_signature()->sizeof_stream_item(0), 3);
    EXPECT_EQ(t->output_signature()->sizeof_stream_item(0), 3);
}

TEST(Throttle, RatesThatAreNotPositiveAreRefused)
{
    for (double rate : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(sx_make_throttle(4, rate), std::invalid_argument) << rate;
        sx_throttle_sptr t = sx_make_throttle(4, 10);
        EXPECT_THROW(t->set_sample_rate(rate), std::invalid_argument) << rate;
    }
}

// The first call pays nothing; the next pays for the items already passed;
// a new rate restarts the count. Items pass byte for byte.
TEST(Throttle, SleepsForItemsAlreadyPassed)
{
    sx_throttle_sptr t = sx_make_throttle(3, 10000);
    auto t0 = steady::now();
    pass(t, 2000, 3);
    EXPECT_LT(seconds_since(t0), 0.15);
    t0 = steady::now();
    pass(t, 10, 3); // 2000 items at 10000/s: about 0.2 s
    const double slept = seconds_since(t0);
    EXPECT_GT(slept, 0.15);
    EXPECT_LT(slept, 1.0);

    t->set_sample_rate(10000);
    t0 = steady::now();
    pass(t, 5000, 3);
    EXPECT_LT(seconds_since(t0), 0.15);
    t->set_sample_rate(10000);
    t0 = steady::now();
    pass(t, 1, 3);
    EXPECT_LT(seconds_since(t0), 0.15);
}

// At a millihertz rate three items owe 3000 s, beyond a 32-bit count of
// microseconds: the block must still sleep, and an interruption must end
// the sleep at once without producing anything.
TEST(Throttle, LowRatesStillSleepAndInterruptionEndsTheSleep)
{
    sx_throttle_sptr t = sx_make_throttle(4, 0.001);
    pass(t, 3, 4);
    worker w(t, 5);
    EXPECT_FALSE(wait_until(w.finished, 0.2));
    const auto t0 = steady::now();
    w.thread.interrupt();
    EXPECT_TRUE(wait_until(w.finished, 2.0));
    EXPECT_LT(seconds_since(t0), 0.5);
    w.thread.join();
    EXPECT_TRUE(w.interrupted.load());
    EXPECT_EQ(w.out, std::vector<unsigned char>(20, 0));
}

TEST(Throttle, NewRateEndsASleepInProgress)
{
    sx_throttle_sptr t = sx_make_throttle(4, 0.001);
    pass(t, 3, 4);
    worker w(t, 5);
    EXPECT_FALSE(wait_until(w.finished, 0.1));
    t->set_sample_rate(1e6);
    EXPECT_TRUE(wait_until(w.finished, 2.0));
    w.thread.join();
    EXPECT_FALSE(w.interrupted.load());
    EXPECT_EQ(w.result.load(), 5);
    EXPECT_EQ(w.out, w.in);
}

// A graph held to 20000 items per second passes 20000 items in about a
// second, with either scheduler. Large items keep the buffers short, so the
// throttle cannot run far ahead of the head.
class ThrottleGraph : public testing::TestWithParam<const char*> {};

TEST_P(ThrottleGraph, AchievesTheRate)
{
    setenv("SX_SCHEDULER", GetParam(), 1);
    const size_t itemsize = 256;
    auto tb = sx_make_top_block("top");
    auto src = sx_make_null_source(itemsize);
    auto thr = sx_make_throttle(itemsize, 20000);
    auto head = sx_make_head(itemsize, 20000);
    auto sink = sx_make_null_sink(itemsize);
    tb->connect(src, 0, thr, 0);
    tb->connect(thr, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    thr->set_sample_rate(20000); // the schedule starts now, not at the factory
    const auto t0 = steady::now();
    tb->run(500);
    const double took = seconds_since(t0);
    // Wide on the slow side: a loaded machine may stall the graph for a while,
    // but nothing may pass faster than the rate allows.
    EXPECT_GT(took, 0.8);
    EXPECT_LT(took, 3.0);
    unsetenv("SX_SCHEDULER");
}

TEST_P(ThrottleGraph, StopInterruptsASleepingThrottle)
{
    setenv("SX_SCHEDULER", GetParam(), 1);
    auto tb = sx_make_top_block("top");
    auto src = sx_make_null_source(sizeof(float));
    auto thr = sx_make_throttle(sizeof(float), 0.01);
    auto sink = sx_make_null_sink(sizeof(float));
    tb->connect(src, 0, thr, 0);
    tb->connect(thr, 0, sink, 0);
    tb->start(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = steady::now();
    tb->stop();
    tb->wait();
    EXPECT_LT(seconds_since(t0), 1.0);
    unsetenv("SX_SCHEDULER");
}

// The head is done after the throttle's first call; the throttle, asleep
// for the items of that call, ends then too instead of sleeping it out. A
// watchdog stops a graph that does not return by itself.
TEST_P(ThrottleGraph, FinishedDownstreamEndsASleepingThrottle)
{
    setenv("SX_SCHEDULER", GetParam(), 1);
    for (int max_noutput : {100000000, 7}) {
        SCOPED_TRACE(max_noutput);
        auto tb = sx_make_top_block("top");
        auto src = sx_make_null_source(sizeof(float));
        auto thr = sx_make_throttle(sizeof(float), 1000);
        auto head = sx_make_head(sizeof(float), 10);
        auto sink = sx_make_vector_sink_f(1);
        tb->connect(src, 0, thr, 0);
        tb->connect(thr, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        std::promise<void> ran;
        std::future<void> returned = ran.get_future();
        std::thread runner([&] {
            tb->run(max_noutput);
            ran.set_value();
        });
        const bool in_time =
            returned.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        if (!in_time)
            tb->stop();
        runner.join();
        EXPECT_TRUE(in_time) << "run() did not return within 2 s";
        EXPECT_EQ(sink->data().size(), 10u);
    }
    unsetenv("SX_SCHEDULER");
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ThrottleGraph, testing::Values("TPB", "STS"));
