/*
 * Checks a message queue both directly and through accepters that post into it. Values are posted
 * as pmt objects and taken back from the head, so the tests can compare order, count and
 * ownership. The later tests use bounded queues, where a full queue holds up an insert and an
 * empty one a take, and a second thread supplies the other side or an interruption.
 */
#include <msg_accepter_msgq.h>

#include <atomic>
#include <boost/thread/thread.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace sxutil;

TEST(MsgAccepterMsgq, PostedValuesArriveInOrder)
{
    msg_queue_sptr q = make_msg_queue();
    std::unique_ptr<msg_accepter> acc(new msg_accepter_msgq(q));
    acc->post(pmt::pmt_from_long(1));
    acc->post(pmt::pmt_intern("two"));
    acc->post(pmt::PMT_T);
    EXPECT_EQ(q->count(), 3u);
    EXPECT_EQ(pmt::pmt_to_long(q->delete_head()), 1);
    EXPECT_TRUE(pmt::pmt_eq(q->delete_head(), pmt::pmt_intern("two")));
    EXPECT_TRUE(pmt::pmt_eq(q->delete_head_nowait(), pmt::PMT_T));
    EXPECT_TRUE(q->empty_p());
    EXPECT_FALSE(q->delete_head_nowait());
}

TEST(MsgAccepterMsgq, QueueOutlivesTheAccepter)
{
    msg_queue_sptr q = make_msg_queue();
    {
        msg_accepter_msgq acc(q);
        acc.post(pmt::pmt_from_double(0.5));
        // One reference is q, the other is held by acc, so the count falls back to 1 when acc goes
        // out of scope.
        EXPECT_EQ(q.use_count(), 2);
    }
    EXPECT_EQ(q.use_count(), 1);
    EXPECT_EQ(pmt::pmt_to_double(q->delete_head()), 0.5);
}

TEST(MsgQueue, BoundedInsertWaitsUntilAValueIsTaken)
{
    msg_queue_sptr q = make_msg_queue(1);
    msg_accepter_msgq acc(q);
    acc.post(pmt::pmt_from_long(1));
    EXPECT_TRUE(q->full_p());
    std::atomic<bool> posted(false);
    boost::thread poster([&] {
        acc.post(pmt::pmt_from_long(2));
        posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(posted.load());
    // Taking the 1 frees the only slot, which lets the poster finish. Joining before this point
    // would deadlock.
    EXPECT_EQ(pmt::pmt_to_long(q->delete_head()), 1);
    poster.join();
    EXPECT_EQ(pmt::pmt_to_long(q->delete_head()), 2);
}

TEST(MsgQueue, WaitsAreInterruptionPoints)
{
    msg_queue_sptr q = make_msg_queue(1);
    q->insert_tail(pmt::PMT_NIL);
    std::atomic<int> interrupted(0);
    boost::thread inserter([&] {
        try {
            q->insert_tail(pmt::PMT_T);
        } catch (const boost::thread_interrupted&) {
            interrupted++;
        }
    });
    // An interruption sent before the thread reaches its wait stays pending until the next
    // interruption point, so no handshake is needed.
    inserter.interrupt();
    inserter.join();
    q->flush();
    EXPECT_TRUE(q->empty_p());
    boost::thread taker([&] {
        try {
            q->delete_head();
        } catch (const boost::thread_interrupted&) {
            interrupted++;
        }
    });
    taker.interrupt();
    taker.join();
    EXPECT_EQ(interrupted.load(), 2);
    EXPECT_TRUE(q->empty_p());
}

TEST(MsgQueue, ManyPostersLoseNothing)
{
    msg_queue_sptr q = make_msg_queue(4);
    boost::thread_group posters;
    for (int t = 0; t < 4; t++)
        posters.create_thread([q, t] {
            msg_accepter_msgq acc(q);
            for (int i = 0; i < 500; i++)
                acc.post(pmt::pmt_from_long(t * 1000 + i));
        });
    long sum = 0;
    // Starts below 0 so that each poster's first value, i = 0, passes the strict comparison.
    int last[4] = {-1, -1, -1, -1};
    for (int n = 0; n < 2000; n++) {
        long v = pmt::pmt_to_long(q->delete_head());
        int t = static_cast<int>(v / 1000), i = static_cast<int>(v % 1000);
        EXPECT_GT(i, last[t]); // each poster's values keep their order
        last[t] = i;
        sum += v;
    }
    // The joins come after the draining loop because 2000 values cannot fit in 4 slots.
    posters.join_all();
    EXPECT_EQ(sum, 4L * (0 + 1000 + 2000 + 3000) / 4 * 500 + 4L * (499 * 500 / 2));
    EXPECT_TRUE(q->empty_p());
}
