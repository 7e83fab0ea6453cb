/*
 * Checks a first-in, first-out queue of shared messages, first from one thread and then with
 * threads that block or race on it. Messages enter through insert_tail or handle and leave through
 * delete_head, which waits while the queue is empty, or delete_head_nowait, which returns null
 * instead. A message can sit in one queue at a time, so several tests insert a message again after
 * removal, flush or queue destruction to show that it has been released. Threaded tests join their
 * threads before checking the final contents.
 */
#include <sx_msg_queue.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The payload is empty; the code alone identifies a message when a queue's contents are compared.
sx_message_sptr msg(long code)
{
    return sx_make_message(code, 0, 0, 0);
}

// Gives a thread that is about to block a chance to reach its wait. The
// assertions made afterwards hold however long this takes; it only makes a
// missing wait more likely to show.
void let_other_thread_run()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Empties the queue and returns the codes in removal order. The null from delete_head_nowait ends
// the loop, so draining does not block, but the result is complete only if no other thread is
// still inserting.
std::vector<long> drain(const sx_msg_queue_sptr& q)
{
    std::vector<long> codes;
    while (sx_message_sptr m = q->delete_head_nowait())
        codes.push_back(m->code());
    return codes;
}

void expect_already_in_queue(const sx_msg_queue_sptr& q, const sx_message_sptr& m)
{
    try {
        q->insert_tail(m);
        // FAIL returns from this helper alone; the calling test records the failure and goes on
        // with its next check.
        FAIL() << "insert_tail accepted a queued message";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_msg_queue::insert_tail: msg already in queue", e.what());
    }
}

} // namespace

TEST(MsgQueue, UnboundedQueueNeverFillsAndKeepsOrder)
{
    // A limit of 0 means no limit, so full_p() has to stay false through all 1000 insertions.
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    EXPECT_EQ(0u, q->limit());
    EXPECT_TRUE(q->empty_p());
    for (long i = 0; i < 1000; i++) {
        q->insert_tail(msg(i));
        EXPECT_FALSE(q->full_p());
    }
    EXPECT_EQ(1000u, q->count());
    EXPECT_FALSE(q->empty_p());
    std::vector<long> codes = drain(q);
    ASSERT_EQ(1000u, codes.size());
    for (long i = 0; i < 1000; i++)
        EXPECT_EQ(i, codes[i]);
    EXPECT_TRUE(q->empty_p());
}

TEST(MsgQueue, DeleteHeadNowaitOnEmptyQueueReturnsNull)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(3);
    EXPECT_EQ(nullptr, q->delete_head_nowait());
    EXPECT_EQ(0u, q->count());
}

TEST(MsgQueue, FullQueueBlocksInsertUntilRemoval)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(2);
    q->insert_tail(msg(1));
    q->insert_tail(msg(2));
    EXPECT_TRUE(q->full_p());

    // Atomic because the producer writes it while the test thread reads it before the join.
    std::atomic<bool> inserted{false};
    boost::thread producer([&] {
        q->insert_tail(msg(3));
        inserted = true;
    });
    let_other_thread_run();
    EXPECT_FALSE(inserted);
    EXPECT_EQ(2u, q->count());

    // This removal makes the room the producer waits for, so it has to precede the join, which
    // would otherwise hang. Message 3 then lands behind 2, giving {2, 3}.
    EXPECT_EQ(1, q->delete_head()->code());
    producer.join();
    EXPECT_TRUE(inserted);
    EXPECT_EQ((std::vector<long>{2, 3}), drain(q));
}

TEST(MsgQueue, EmptyQueueBlocksDeleteUntilInsertion)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    sx_message_sptr got;
    // got needs no lock: the consumer writes it, and the test thread reads it after the join.
    boost::thread consumer([&] { got = q->delete_head(); });
    let_other_thread_run();
    q->insert_tail(msg(42));
    consumer.join();
    ASSERT_TRUE(got);
    EXPECT_EQ(42, got->code());
    EXPECT_TRUE(q->empty_p());
}

TEST(MsgQueue, InterruptedWaitsEndInThreadInterruptedAndLeaveQueueUnchanged)
{
    // A consumer blocked on an empty queue.
    sx_msg_queue_sptr empty = sx_make_msg_queue(1);
    std::atomic<bool> consumer_interrupted{false};
    // A boost::thread is needed here because std::thread has no interrupt(). Boost keeps an
    // interruption request until the thread reaches an interruption point, so a thread that is
    // late to its wait is still interrupted there.
    boost::thread consumer([&] {
        try {
            empty->delete_head();
        } catch (const boost::thread_interrupted&) {
            consumer_interrupted = true;
        }
    });

    // A producer blocked on a full queue.
    sx_msg_queue_sptr full = sx_make_msg_queue(1);
    full->insert_tail(msg(1));
    // Held outside the producer so that the same object can be inserted again after its insertion
    // was interrupted.
    sx_message_sptr pending = msg(2);
    std::atomic<bool> producer_interrupted{false};
    boost::thread producer([&] {
        try {
            full->insert_tail(pending);
        } catch (const boost::thread_interrupted&) {
            producer_interrupted = true;
        }
    });

    let_other_thread_run();
    consumer.interrupt();
    producer.interrupt();
    consumer.join();
    producer.join();
    EXPECT_TRUE(consumer_interrupted);
    EXPECT_TRUE(producer_interrupted);
    EXPECT_EQ(0u, empty->count());
    EXPECT_EQ(1u, full->count());

    // The message whose insertion was interrupted is free again.
    empty->insert_tail(pending);
    EXPECT_EQ(pending, empty->delete_head());
    EXPECT_EQ((std::vector<long>{1}), drain(full));
}

TEST(MsgQueue, RemovedMessageCanJoinAnotherQueue)
{
    sx_msg_queue_sptr a = sx_make_msg_queue(0);
    sx_msg_queue_sptr b = sx_make_msg_queue(0);
    sx_message_sptr m = msg(5);
    a->insert_tail(m);
    a->insert_tail(msg(6));
    EXPECT_EQ(m, a->delete_head());
    b->insert_tail(m);
    EXPECT_EQ(1u, a->count());
    EXPECT_EQ(1u, b->count());
    EXPECT_EQ((std::vector<long>{5}), drain(b));
    // And back into the first, behind the message still there.
    a->insert_tail(m);
    EXPECT_EQ((std::vector<long>{6, 5}), drain(a));
}

TEST(MsgQueue, QueuedMessageIsRefusedWhereverItSits)
{
    // Positions of the message in its queue: alone, first of two, last of
    // two. The last message has no successor, which must not let it in twice.
    enum position { ALONE, FIRST, LAST };
    for (position pos : {ALONE, FIRST, LAST}) {
        for (bool same_queue : {true, false}) {
            SCOPED_TRACE(testing::Message() << "position " << pos << " same queue " << same_queue);
            sx_msg_queue_sptr home = sx_make_msg_queue(0);
            sx_msg_queue_sptr other = sx_make_msg_queue(0);
            sx_message_sptr m = msg(1);
            if (pos == LAST)
                home->insert_tail(msg(0));
            home->insert_tail(m);
            if (pos == FIRST)
                home->insert_tail(msg(2));
            const unsigned int home_count = home->count();

            // The refusal has to depend on the message being queued anywhere, not on its being in
            // the target queue. With a different target, other must also stay empty after the
            // refusal.
            sx_msg_queue_sptr target = same_queue ? home : other;
            expect_already_in_queue(target, m);
            EXPECT_EQ(home_count, home->count());
            EXPECT_EQ(0u, other->count());

            // The home queue is still a plain list with its original contents.
            std::vector<long> expected;
            if (pos == LAST)
                expected = {0, 1};
            else if (pos == FIRST)
                expected = {1, 2};
            else
                expected = {1};
            EXPECT_EQ(expected, drain(home));
        }
    }
}

TEST(MsgQueue, RacingInsertionsOfOneMessageLinkItOnce)
{
    sx_msg_queue_sptr a = sx_make_msg_queue(0);
    sx_msg_queue_sptr b = sx_make_msg_queue(0);
    for (int round = 0; round < 200; round++) {
        // A fresh message for each round; both threads try to insert this one object into
        // different queues, so checking that it is free and marking it as queued must be a single
        // atomic step.
        sx_message_sptr m = msg(round);
        std::atomic<int> accepted{0};
        std::atomic<int> refused{0};
        auto insert_into = [&](const sx_msg_queue_sptr& q) {
            try {
                q->insert_tail(m);
                accepted++;
            } catch (const std::invalid_argument&) {
                refused++;
            }
        };
        boost::thread ta([&] { insert_into(a); });
        boost::thread tb([&] { insert_into(b); });
        ta.join();
        tb.join();
        ASSERT_EQ(1, accepted);
        ASSERT_EQ(1, refused);
        ASSERT_EQ(1u, a->count() + b->count());
        // Either queue may have won, so both are emptied; the next round's combined count of 1
        // relies on starting from zero.
        a->flush();
        b->flush();
    }
}

TEST(MsgQueue, NullMessageIsRefused)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    EXPECT_THROW(q->insert_tail(sx_message_sptr()), std::invalid_argument);
    EXPECT_EQ(0u, q->count());
}

TEST(MsgQueue, FlushReleasesMessagesAndFreesThem)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    sx_message_sptr kept = msg(1);
    // A weak pointer does not keep the message alive. Once m leaves the inner scope the queue
    // holds the last reference, so expired() shows whether flush really dropped it.
    std::weak_ptr<sx_message> dropped;
    {
        sx_message_sptr m = msg(2);
        dropped = m;
        q->insert_tail(kept);
        q->insert_tail(m);
        q->insert_tail(msg(3));
    }
    q->flush();
    EXPECT_EQ(0u, q->count());
    EXPECT_TRUE(q->empty_p());
    EXPECT_EQ(nullptr, q->delete_head_nowait());
    EXPECT_TRUE(dropped.expired());
    // A flushed message held elsewhere survives and is free again.
    q->insert_tail(kept);
    EXPECT_EQ(kept, q->delete_head());
}

TEST(MsgQueue, DestroyedQueueReleasesItsMessages)
{
    sx_message_sptr kept = msg(1);
    std::weak_ptr<sx_message> dropped;
    {
        sx_msg_queue_sptr q = sx_make_msg_queue(0);
        sx_message_sptr m = msg(2);
        dropped = m;
        q->insert_tail(kept);
        q->insert_tail(m);
    }
    EXPECT_TRUE(dropped.expired());
    // Accepting kept here shows that destroying the first queue also cleared the message's queued
    // state, not just its reference.
    sx_msg_queue_sptr other = sx_make_msg_queue(0);
    other->insert_tail(kept);
    EXPECT_EQ(1u, other->count());
}

TEST(MsgQueue, HandleInsertsAtTail)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(1);
    sx_msg_handler_sptr h = q;
    sx_message_sptr m = msg(9);
    h->handle(m);
    EXPECT_EQ(1u, q->count());
    EXPECT_TRUE(q->full_p());
    try {
        // The queue is full at its limit of 1, so the duplicate has to be refused before any wait
        // for room; waiting would hang the test, as nothing else removes a message.
        h->handle(m);
        FAIL() << "handle accepted a queued message";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_msg_queue::insert_tail: msg already in queue", e.what());
    }
    EXPECT_EQ(m, q->delete_head());
}

TEST(MsgQueue, ManyProducersAndConsumersLoseAndDuplicateNothing)
{
    const int nproducers = 4;
    const int nconsumers = 3;
    const int per_producer = 2000;
    // A limit of 8 against 8000 messages makes waits on both sides likely.
    sx_msg_queue_sptr q = sx_make_msg_queue(8);

    // Each consumer records what it received; code = producer * per_producer + seq.
    std::vector<std::vector<long>> received(nconsumers);
    boost::thread_group consumers;
    for (int c = 0; c < nconsumers; c++) {
        // c is captured by value because the loop changes it while the threads run. Each consumer
        // appends to its own received[c], so the vectors need no lock until they are read after
        // the join.
        consumers.create_thread([&, c] {
            for (;;) {
                sx_message_sptr m = q->delete_head();
                if (m->code() < 0)
                    return;
                received[c].push_back(m->code());
            }
        });
    }
    boost::thread_group producers;
    for (int p = 0; p < nproducers; p++) {
        producers.create_thread([&, p] {
            for (int i = 0; i < per_producer; i++) {
                // Codes are unique across producers: producer 2 with i = 5 sends 4005.
                q->insert_tail(msg(long(p) * per_producer + i));
                EXPECT_LE(q->count(), 8u);
            }
        });
    }
    producers.join_all();
    // One stop message per consumer, since a consumer returns after taking one. They are sent
    // after the producers are joined, so they queue behind every real message and no consumer
    // stops early.
    for (int c = 0; c < nconsumers; c++)
        q->insert_tail(msg(-1));
    consumers.join_all();
    EXPECT_TRUE(q->empty_p());

    std::vector<int> seen(nproducers * per_producer, 0);
    for (const std::vector<long>& codes : received) {
        // Each consumer sees every producer's messages in the producer's order.
        std::vector<long> last(nproducers, -1);
        for (long code : codes) {
            ASSERT_GE(code, 0);
            ASSERT_LT(code, nproducers * per_producer);
            seen[code]++;
            // Recovers the producer: 4005 / 2000 is 2. Gaps between its codes are fine, as other
            // consumers take the rest; starting last at -1 lets code 0 pass.
            long p = code / per_producer;
            EXPECT_GT(code, last[p]);
            last[p] = code;
        }
    }
    // A 0 here would mean a lost message, a 2 a duplicated one.
    for (int n : seen)
        ASSERT_EQ(1, n);
}
