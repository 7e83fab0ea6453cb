/*
 * Exercises sx_tpb_detail, the record through which block threads wake each other: a message
 * queue, two change flags and the notify calls that set those flags in neighbouring blocks. The
 * single-threaded cases wire stub blocks through buffers, call a notify method on one block's
 * record and read the flags of the others. The threaded cases run wait_for_input on a second
 * thread, where the record's mutex guards flag and queue and its input condition gives the
 * wake-up.
 */
#include "wired_blocks.h"

#include <sx_tpb_detail.h>

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using sxtest::attach_input;
using sxtest::attach_output;
using sxtest::make_stub;

// Reads the flag without taking the mutex, so call it only while no other thread uses the block.
bool input_changed(const sx_block_sptr& b)
{
    return b->detail()->tpb.input_changed;
}
bool output_changed(const sx_block_sptr& b)
{
    return b->detail()->tpb.output_changed;
}

TEST(TpbDetail, QueueHandsOutValuesOldestFirst)
{
    sx_tpb_detail tpb;
    // An empty queue yields a handle that tests false; the drain loop in wait_for_input ends on
    // that value.
    EXPECT_FALSE(tpb.delete_head_nowait());
    EXPECT_TRUE(tpb.messages.empty());

    pmt::pmt_handle a = pmt::pmt_intern("a"), b = pmt::pmt_from_long(2), c = pmt::PMT_T;
    tpb.insert_tail(a);
    tpb.insert_tail(b);
    tpb.insert_tail(c);
    // Queueing a value leaves both flags clear, so a waiter has to test the queue as well as the
    // flag.
    EXPECT_FALSE(tpb.input_changed);
    EXPECT_FALSE(tpb.output_changed);
    EXPECT_EQ(a, tpb.delete_head_nowait());
    {
        // For this variant the caller holds the mutex, as wait_for_input does while it drains.
        boost::lock_guard<boost::mutex> guard(tpb.mutex);
        EXPECT_EQ(b, tpb.delete_head_nowait_already_holding_mutex());
    }
    EXPECT_EQ(c, tpb.delete_head_nowait());
    EXPECT_FALSE(tpb.delete_head_nowait());
}

TEST(TpbDetail, BlocksWithoutNeighboursOnASideNotifyNobody)
{
    auto src = make_stub("src", 0, 1);
    auto dst = make_stub("dst", 1, 0);
    attach_input(attach_output(src, 0), dst, 0);

    // Each call goes towards the side where the block has no ports, so the neighbour wired on its
    // other side must stay untouched.
    src->detail()->tpb.notify_upstream(src->detail().get());
    dst->detail()->tpb.notify_downstream(dst->detail().get());
    for (const sx_block_sptr& b : {sx_block_sptr(src), sx_block_sptr(dst)}) {
        EXPECT_FALSE(input_changed(b)) << b->name();
        EXPECT_FALSE(output_changed(b)) << b->name();
    }
}

TEST(TpbDetail, NotificationsReachEveryReaderAndWriter)
{
    // src output 0 feeds both inputs of mid and the input of a second sink;
    // src output 1 feeds the other sink.
    auto src = make_stub("src", 0, 2);
    auto mid = make_stub("mid", 2, 0);
    auto other = make_stub("other", 1, 0);
    auto last = make_stub("last", 1, 0);
    sx_buffer_sptr out0 = attach_output(src, 0);
    sx_buffer_sptr out1 = attach_output(src, 1);
    attach_input(out0, mid, 0);
    attach_input(out0, mid, 1);
    attach_input(out0, other, 0);
    attach_input(out1, last, 0);

    src->detail()->tpb.notify_downstream(src->detail().get());
    for (const sx_block_sptr& b : {sx_block_sptr(mid), sx_block_sptr(other), sx_block_sptr(last)}) {
        EXPECT_TRUE(input_changed(b)) << b->name();
        EXPECT_FALSE(output_changed(b)) << b->name();
    }
    EXPECT_FALSE(input_changed(src));
    EXPECT_FALSE(output_changed(src));

    // Two inputs fed by the same writer notify it twice, harmlessly.
    mid->detail()->tpb.notify_upstream(mid->detail().get());
    EXPECT_TRUE(output_changed(src));
    EXPECT_FALSE(input_changed(src));
    EXPECT_FALSE(output_changed(mid));
}

TEST(TpbDetail, NeighboursOnBothSidesAreNotified)
{
    auto src = make_stub("src", 0, 1);
    auto mid = make_stub("mid", 1, 1);
    auto dst = make_stub("dst", 1, 0);
    attach_input(attach_output(src, 0), mid, 0);
    attach_input(attach_output(mid, 0), dst, 0);

    // The writer before mid sees a change on its output side and the reader after it a change on
    // its input side; mid's own flags stay clear.
    mid->detail()->tpb.notify_neighbors(mid->detail().get());
    EXPECT_TRUE(output_changed(src));
    EXPECT_TRUE(input_changed(dst));
    EXPECT_FALSE(input_changed(mid));
    EXPECT_FALSE(output_changed(mid));
}

TEST(TpbDetail, ExpiredWriterLinkRaisesBadWeakPtr)
{
    auto src = make_stub("src", 0, 1);
    auto dst = make_stub("dst", 1, 0);
    attach_input(attach_output(src, 0), dst, 0);
    src.reset(); // the reader keeps the buffer, whose writer link expires
    EXPECT_THROW(dst->detail()->tpb.notify_upstream(dst->detail().get()), std::bad_weak_ptr);
}

// The waiting loop of a block thread: wait while the flag is clear and no
// value is queued, deliver queued values with the mutex released.
std::vector<pmt::pmt_handle> wait_for_input(sx_tpb_detail& tpb)
{
    std::vector<pmt::pmt_handle> delivered;
    // A unique_lock, because both the condition wait and each delivery release the mutex and take
    // it again.
    boost::unique_lock<boost::mutex> lock(tpb.mutex);
    // The flag is never cleared here: if it is already set on entry, the function returns nothing
    // and leaves queued values in place.
    while (!tpb.input_changed) {
        // Both conditions are tested before the first wait, so a value or notification that came
        // earlier is not missed, and again after a spurious wake-up.
        while (!tpb.input_changed && tpb.messages.empty())
            tpb.input_cond.wait(lock);
        // Drains to the end even if the flag is set meanwhile. The null handle that ends the loop
        // is fetched with the mutex held, so the flag is next tested with the queue known to be
        // empty.
        while (pmt::pmt_handle msg = tpb.delete_head_nowait_already_holding_mutex()) {
            lock.unlock();
            delivered.push_back(msg);
            lock.lock();
        }
    }
    return delivered;
}

TEST(TpbDetail, WaitingThreadDeliversPostedValuesAndWakesOnNotification)
{
    auto src = make_stub("src", 0, 1);
    auto dst = make_stub("dst", 1, 0);
    attach_input(attach_output(src, 0), dst, 0);

    std::vector<pmt::pmt_handle> delivered;
    boost::thread waiter([&] { delivered = wait_for_input(dst->detail()->tpb); });
    std::vector<pmt::pmt_handle> posted;
    for (long i = 0; i < 10; i++) {
        posted.push_back(pmt::pmt_from_long(i));
        dst->post(posted.back());
    }
    // The values alone do not end the wait; the upstream notification does.
    src->detail()->tpb.notify_downstream(src->detail().get());
    waiter.join();
    // Values posted before the flag was seen are all delivered, in order.
    {
        boost::lock_guard<boost::mutex> guard(dst->detail()->tpb.mutex);
        // Joining both lists covers either outcome: if the flag was set before the waiter first
        // looked, all ten values are still queued; otherwise the waiter drained them before it saw
        // the flag.
        std::vector<pmt::pmt_handle> all = delivered;
        for (const pmt::pmt_handle& m : dst->detail()->tpb.messages)
            all.push_back(m);
        EXPECT_EQ(posted, all);
    }
}

TEST(TpbDetail, WaitOnConditionIsAnInterruptionPoint)
{
    auto b = make_stub("b", 1, 0);
    bool interrupted = false;
    boost::thread waiter([&] {
        try {
            wait_for_input(b->detail()->tpb);
        } catch (const boost::thread_interrupted&) {
            interrupted = true;
        }
    });
    // The interrupt may come before the waiter reaches the condition; Boost keeps it pending until
    // the next interruption point, so no handshake is needed.
    waiter.interrupt();
    waiter.join();
    EXPECT_TRUE(interrupted);
}

} // namespace
