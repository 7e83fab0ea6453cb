// Values posted to the blocks of a running graph.

#include "sched_test_blocks.h"

#include <sx_nop.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>

#include <pmt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

class MessagesInGraph : public sxtest::scheduler_test {};

pmt::pmt_handle example_msg(long i)
{
    return pmt::pmt_make_tuple(pmt::pmt_intern("example-msg"), pmt::pmt_from_long(i));
}

size_t queued(const sx_block_sptr& b)
{
    sx_block_detail_sptr d = b->detail();
    boost::lock_guard<boost::mutex> guard(d->tpb.mutex);
    return d->tpb.messages.size();
}

// Under the thread-per-block scheduler the nop block's handler counts the
// ten values posted to it, and the value posted to the source (which has no
// handler) is dropped. The single-threaded scheduler delivers nothing: the
// values stay queued.
TEST_P(MessagesInGraph, PostedValuesReachTheNopBlock)
{
    sx_top_block_sptr tb = sx_make_top_block("top");
    auto src = sx_make_null_source(4);
    auto nop = sx_make_nop(4);
    tb->connect(src, 0, nop, 0);
    tb->connect(nop, 0, sx_make_null_sink(4), 0);
    tb->start(100000);
    for (long i = 0; i < 10; i++)
        nop->post(example_msg(i));
    src->post(example_msg(0));

    if (!sts()) {
        EXPECT_TRUE(sxtest::eventually([&] { return nop->received_msg_count() == 10; }));
        EXPECT_TRUE(sxtest::eventually([&] { return queued(src) == 0; }));
    }
    tb->stop();
    tb->wait();

    if (sts()) {
        EXPECT_EQ(nop->received_msg_count(), 0);
        EXPECT_EQ(queued(nop), 10u);
        EXPECT_EQ(queued(src), 1u);
    } else {
        EXPECT_EQ(nop->received_msg_count(), 10);
        EXPECT_EQ(queued(nop), 0u);
        EXPECT_EQ(queued(src), 0u);
    }
}

// Handlers replaced from the application's thread while the block's thread
// delivers a stream of values: each value reaches exactly one of them, and
// a handler lives as long as a delivery that uses it.
TEST_P(MessagesInGraph, HandlerReplacedWhileValuesArriveTakesEachValueOnce)
{
    if (sts())
        GTEST_SKIP() << "the single-threaded scheduler delivers no messages";
    sx_top_block_sptr tb = sx_make_top_block("top");
    auto nop = sx_make_nop(4);
    tb->connect(sx_make_null_source(4), 0, nop, 0);
    tb->connect(nop, 0, sx_make_null_sink(4), 0);

    const int nvalues = 20000;
    const int nhandlers = 200;
    std::atomic<int> handled{0};
    // Each handler holds a counter of its own by a shared pointer, so that a
    // handler destroyed while in use shows as a fault.
    auto install = [&](int k) {
        auto mine = std::make_shared<std::atomic<int>>(k);
        nop->set_msg_handler([mine, &handled](pmt::pmt_handle) {
            mine->fetch_add(1);
            handled.fetch_add(1);
        });
    };
    install(0);
    tb->start(100000);
    for (int i = 0; i < nvalues; i++) {
        nop->post(example_msg(i));
        if (i % (nvalues / nhandlers) == 0)
            install(i);
    }
    EXPECT_TRUE(sxtest::eventually([&] { return handled.load() == nvalues; }));
    tb->stop();
    tb->wait();
    EXPECT_EQ(handled.load(), nvalues);
    EXPECT_EQ(nop->received_msg_count(), 0);
}

SX_EACH_SCHEDULER(MessagesInGraph);

} // namespace
