/*
 * Drives a bin statistics block by direct work calls and checks the retunes it asks for and the
 * maxima it puts on a message queue. The stepping tuner returns a new centre on each call, so a
 * report's param1 tells which retune it belongs to. A step discards some vectors, accrues the next
 * ones and then posts a report, and the retune for the following step comes at once. The vectors
 * go in through feed in calls of chosen sizes, because a step may span several calls. The last
 * test adds a second thread that is asked to stop during a retune.
 */
#include <sx_bin_statistics_f.h>
#include <sx_message.h>
#include <sx_msg_queue.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Retune callback returning 1000, 2000, 3000, ... and counting its calls.
class stepping_tuner : public sx_feval_dd {
  public:
    double eval(double) override { return 1000.0 * ++calls; }
    int calls = 0;
};

// Calls work over the vectors in calls of the given sizes (cycled).
void feed(const sx_bin_statistics_f_sptr& b, const std::vector<float>& data, unsigned vlen,
          const std::vector<int>& sizes)
{
    const int nvec = int(data.size() / vlen);
    int pos = 0;
    size_t k = 0;
    while (pos < nvec) {
        int n = std::min(sizes[k++ % sizes.size()], nvec - pos);
        std::vector<const void*> ins{data.data() + size_t(pos) * vlen};
        std::vector<void*> outs;
        // ASSERT in a void helper leaves only feed, so the calling test still goes on to its own
        // checks after a short call.
        ASSERT_EQ(n, b->work(n, ins, outs));
        pos += n;
    }
}

std::vector<float> payload_floats(const sx_message_sptr& m)
{
    std::vector<float> v(m->length() / sizeof(float));
    std::memcpy(v.data(), m->payload(), v.size() * sizeof(float));
    return v;
}

const float NEG_INF = -std::numeric_limits<float>::infinity();

} // namespace

TEST(BinStatistics, OneStepReportsMaximaOfTheDwell)
{
    const std::vector<float> data = {
        99, 99, 99, 99,   // discarded
        99, 99, 99, 99,   // discarded
        1,  -5, 3,  0,    // dwell
        2,  -6, -1, 0.5f, // dwell
        0,  -7, 2,  0.25f // dwell
    };
    // The same five vectors go in as one call, as 1+2+2 and one by one, each time to a new block,
    // so step counts must carry over between calls.
    for (const auto& sizes : std::vector<std::vector<int>>{{5}, {1, 2, 2}, {1}}) {
        auto q = sx_make_msg_queue(0);
        stepping_tuner tuner;
        auto b = sx_make_bin_statistics_f(4, q, &tuner, 2, 3);
        EXPECT_EQ("bin_statistics_f", b->name());
        EXPECT_EQ(0, tuner.calls);
        feed(b, data, 4, sizes);
        // One retune comes before the first vector and one as soon as the fifth vector ends the
        // dwell.
        EXPECT_EQ(2, tuner.calls);
        ASSERT_EQ(1u, q->count());
        auto m = q->delete_head();
        EXPECT_EQ(0, m->code());
        EXPECT_EQ(1000.0, m->param1());
        EXPECT_EQ(4.0, m->param2());
        EXPECT_EQ(16u, m->length());
        // Each bin keeps its own maximum over the three dwell vectors: bin 1 sees -5, -6, -7 and
        // gives -5. A discarded vector that leaked in would show as 99.
        EXPECT_EQ((std::vector<float>{2, -5, 3, 0.5f}), payload_floats(m));
    }
}

TEST(BinStatistics, NegativeLevelsAreReportedAndNaNIsIgnored)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(3, q, &tuner, 1, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The zeros are the discarded vector. The maxima must start from minus infinity, since a start
    // at 0 would hide -70 and -90; bin 2 sees only NaN and keeps that start value.
    feed(b, {0, 0, 0, -80, nan, nan, -70, -90, nan}, 3, {3});
    auto m = q->delete_head();
    ASSERT_TRUE(m);
    EXPECT_EQ((std::vector<float>{-70, -90, NEG_INF}), payload_floats(m));
}

TEST(BinStatistics, NextStepReportsItsOwnCentreAndFreshMaxima)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(1, q, &tuner, 1, 1);
    // Steps end after vectors 2, 4 and 6. The second maximum, -4, lies below the first, -3, so a
    // maximum carried over from the step before would show.
    feed(b, {50, -3, 50, -4, 50, -2}, 1, {4, 2});
    ASSERT_EQ(3u, q->count());
    const float expected[] = {-3, -4, -2};
    for (int i = 0; i < 3; i++) {
        auto m = q->delete_head();
        EXPECT_EQ(1000.0 * (i + 1), m->param1());
        EXPECT_EQ(expected[i], payload_floats(m)[0]);
    }
    EXPECT_EQ(4, tuner.calls);
}

TEST(BinStatistics, FullQueueDropsReportsAndScanGoesOn)
{
    auto q = sx_make_msg_queue(1);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(2, q, &tuner, 1, 1);
    // Ten vectors make five steps, hence 1 + 5 retunes. Nobody empties the queue meanwhile, so an
    // insert that waited for room would hang here; the one report kept is the oldest.
    feed(b, std::vector<float>(2 * 10, 1.0f), 2, {3});
    EXPECT_EQ(1u, q->count());
    EXPECT_EQ(6, tuner.calls);
    EXPECT_EQ(1000.0, q->delete_head()->param1());
}

TEST(BinStatistics, ZeroDelaysOnEitherSide)
{
    {
        auto q = sx_make_msg_queue(0);
        stepping_tuner tuner;
        auto b = sx_make_bin_statistics_f(2, q, &tuner, 5, 0);
        // Two steps of five discarded vectors end and the eleventh opens a third, which gives
        // three retunes. With nothing accrued, the reports hold the start value.
        feed(b, std::vector<float>(2 * 11, 3.0f), 2, {7});
        ASSERT_EQ(2u, q->count());
        EXPECT_EQ((std::vector<float>{NEG_INF, NEG_INF}), payload_floats(q->delete_head()));
        EXPECT_EQ(3, tuner.calls);
    }
    {
        auto q = sx_make_msg_queue(0);
        stepping_tuner tuner;
        auto b = sx_make_bin_statistics_f(1, q, &tuner, 0, 3);
        // The first three vectors are accrued at once and give 6; the 1 already belongs to the
        // next step.
        feed(b, {4, 5, 6, 1}, 1, {4});
        ASSERT_EQ(1u, q->count());
        EXPECT_EQ((std::vector<float>{6}), payload_floats(q->delete_head()));
        EXPECT_EQ(2, tuner.calls);
    }
}

TEST(BinStatistics, FactoryRefusesSettingsThatCannotRun)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    // With both delays 0 a step would use no vectors and could never move the scan forward.
    EXPECT_THROW(sx_make_bin_statistics_f(4, q, &tuner, 0, 0), std::invalid_argument);
    EXPECT_THROW(sx_make_bin_statistics_f(4, sx_msg_queue_sptr(), &tuner, 1, 1),
                 std::invalid_argument);
    EXPECT_THROW(sx_make_bin_statistics_f(4, q, nullptr, 1, 1), std::invalid_argument);
    EXPECT_THROW(sx_make_bin_statistics_f(0, q, &tuner, 1, 1), std::invalid_argument);
    EXPECT_EQ(0, tuner.calls);
}

TEST(BinStatistics, CallWithoutVectorsDoesNotRetune)
{
    auto q = sx_make_msg_queue(0);
    stepping_tuner tuner;
    auto b = sx_make_bin_statistics_f(4, q, &tuner, 1, 1);
    std::vector<const void*> ins{nullptr};
    std::vector<void*> outs;
    EXPECT_EQ(0, b->work(0, ins, outs));
    EXPECT_EQ(0, tuner.calls);
}

// Retune callback returning 1000, 2000, ...; inside its second call it waits
// until its thread has been asked to stop (it only looks), so that the stop
// request comes while a retune runs.
class stopped_in_second_retune : public sx_feval_dd {
  public:
    double eval(double) override
    {
        const int call = ++calls;
        if (call == 2) {
            // Set before the wait, so that the test's thread interrupts only once the second
            // retune has begun.
            inside = true;
            while (!boost::this_thread::interruption_requested())
                std::this_thread::yield();
        }
        return 1000.0 * call;
    }
    std::atomic<int> calls{0};
    std::atomic<bool> inside{false};
};

// Asked to stop, a call begins no further retune and returns with the
// vectors it has used: here the discarded vector 2 and the accrued vector 3
// after the interrupted second retune. The next call, on a thread that is
// not stopping, begins with the retune that was left out, and the scan goes
// on with every step's report carrying its own centre.
TEST(BinStatistics, StopRequestEndsTheCallBeforeTheNextRetune)
{
    const int nvec = 100;
    std::vector<float> data(nvec);
    // Each value is its own index, so a reported maximum names the vector that was accrued.
    for (int i = 0; i < nvec; i++)
        data[i] = float(i);
    auto q = sx_make_msg_queue(0);
    stopped_in_second_retune tuner;
    auto b = sx_make_bin_statistics_f(1, q, &tuner, 1, 1);

    int used = -1;
    boost::thread worker([&] {
        std::vector<const void*> ins{data.data()};
        std::vector<void*> outs;
        used = b->work(nvec, ins, outs);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!tuner.inside && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker.interrupt();
    // The join must come before the first ASSERT: that one may return from the test while the
    // worker still uses the locals it captured by reference. It also makes reading used well
    // defined.
    worker.join();
    ASSERT_TRUE(tuner.inside);
    EXPECT_EQ(4, used);
    EXPECT_EQ(2, tuner.calls);
    ASSERT_EQ(2u, q->count());

    feed(b, std::vector<float>(data.begin() + used, data.end()), 1, {nvec});
    // The retune left out, then one after each of the 48 steps of the 96
    // vectors left.
    EXPECT_EQ(2 + 1 + 48, tuner.calls);
    ASSERT_EQ(2u + 48u, q->count());
    for (int step = 0; step < 50; step++) {
        auto m = q->delete_head();
        EXPECT_EQ(1000.0 * (step + 1), m->param1()) << step;
        // Step s discards vector 2s and accrues 2s + 1. Step 2, the first after the stop, carries
        // centre 3000 and value 5.
        EXPECT_EQ((std::vector<float>{float(2 * step + 1)}), payload_floats(m)) << step;
    }
}
