/*
 * Checks the two blocks that connect message queues with a graph: a sink that turns each work call
 * into one message, and a source that hands out message payloads as items. In these tests a
 * message with code 1 marks the end of the stream and code 0 is plain data. Direct work calls pin
 * down return values, queue counts and refusals. The graph tests then send data through both
 * blocks under each scheduler, and check that stopping releases blocks that wait on a queue.
 */
#include "io_test_support.h"

#include <sx_message_sink.h>
#include <sx_message_source.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

namespace {

// Four bytes per item. An empty vector may have a null data pointer, which memcpy must not be
// given even for zero bytes, so the copy is skipped.
sx_message_sptr data_msg(const std::vector<int>& items, long code = 0)
{
    sx_message_sptr m = sx_make_message(code, 0, 0, items.size() * 4);
    if (!items.empty())
        std::memcpy(m->payload(), items.data(), items.size() * 4);
    return m;
}

class MessageGraph : public sxtest::graph_test {};
class MessageStop : public sxtest::scheduler_test {};

} // namespace

TEST(MessageSink, OneRecordPerCall)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink = sx_make_message_sink(4, q, false);
    std::vector<int> items{7, -8, 9};
    EXPECT_EQ(3, sxtest::work_from(*sink, items));
    sx_message_sptr m = q->delete_head_nowait();
    ASSERT_TRUE(m);
    EXPECT_EQ(0, m->code());
    // The record carries the item size and the number of items, here 4 and 3, so its length is 12
    // bytes.
    EXPECT_EQ(4.0, m->param1());
    EXPECT_EQ(3.0, m->param2());
    ASSERT_EQ(12u, m->length());
    EXPECT_EQ(0, std::memcmp(m->payload(), items.data(), 12));

    for (int k = 0; k < 100; k++) // an unbounded queue never drops
        sxtest::work_from(*sink, items);
    EXPECT_EQ(100u, q->count());
}

TEST(MessageSink, FullQueueDropsOrWaits)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(1);
    // This message fills the queue of one, so both sinks below meet it full.
    q->insert_tail(data_msg({1}));
    auto dropping = sx_make_message_sink(4, q, true);
    EXPECT_EQ(2, sxtest::work_from(*dropping, std::vector<int>{5, 6}));
    EXPECT_EQ(1u, q->count()) << "consumed and dropped";

    auto waiting = sx_make_message_sink(4, q, false);
    std::atomic<bool> returned(false);
    // The call is expected to block, so it gets a thread of its own while the test goes on to make
    // room.
    std::thread t([&] {
        sxtest::work_from(*waiting, std::vector<int>{5, 6});
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load()) << "waits for the consumer";
    // Taking the head frees the one place and lets the waiting call finish. The join would hang if
    // the sink did not wake.
    sx_message_sptr first = q->delete_head();
    t.join();
    // 4 bytes identify the message put in at the start. The waiting sink's record follows with its
    // 2 items.
    EXPECT_EQ(4u, first->length());
    sx_message_sptr second = q->delete_head_nowait();
    ASSERT_TRUE(second);
    EXPECT_EQ(2.0, second->param2());
}

// The source's cases, on its own queue and on a given one.
TEST(MessageSource, CallsAndEndOfFile)
{
    // Each entry of results is the return value of one work call. In the second case 15 items come
    // out as 4, 4, 4, 3: the third call joins the last two items of the first message with the
    // first two of the next. An end message with a payload delivers its items first and reports
    // the end on the next call, and the end is reported again when the source is asked again.
    struct Case {
        const char* what;
        std::vector<std::pair<std::vector<int>, long>> queued; // payload, code
        int request;
        std::vector<int> results; // per call
        unsigned left_in_queue;
    } cases[] = {
        {"10 items by 4", {{sxtest::counting(10), 0}}, 4, {4, 4, 2}, 0},
        {"10 items by 4, another queued",
         {{sxtest::counting(10), 0}, {sxtest::counting(5), 0}},
         4,
         {4, 4, 4, 3},
         0},
        {"end of file with 2 items", {{{1, 2}, 1}}, 4, {2, SX_WORK_FINISHED, SX_WORK_FINISHED}, 0},
        {"empty end of file", {{{}, 1}}, 4, {SX_WORK_FINISHED}, 0},
        {"empty end of file after items", {{{1, 2}, 0}, {{}, 1}}, 4, {2, SX_WORK_FINISHED}, 0},
        // Items copied before the end come out although a message waits
        // behind it; that message is never read.
        {"end of file with a message behind",
         {{{1, 2}, 0}, {{}, 1}, {{3}, 0}},
         4,
         {2, SX_WORK_FINISHED, SX_WORK_FINISHED},
         1},
        {"data end of file with messages behind",
         {{{1, 2, 3}, 1}, {{4}, 0}, {{5}, 0}},
         8,
         {3, SX_WORK_FINISHED},
         2},
    };
    for (bool own : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (own ? ", own queue" : ", given queue"));
            // The two overloads differ in their second argument: 0 lets the source make its own
            // unbounded queue, while a queue pointer makes it use that one. msgq() reaches the
            // queue in both cases.
            sx_message_source_sptr src = own ? sx_make_message_source(4, 0)
                                             : sx_make_message_source(4, sx_make_msg_queue(0));
            std::vector<int> all;
            for (const auto& m : c.queued) {
                src->msgq()->insert_tail(data_msg(m.first, m.second));
                // all may grow longer than what comes out, since it also takes in messages behind
                // the end. The comparison below therefore covers only the length of got, while the
                // results column fixes how many items there are.
                if (m.second != 1 || all.empty())
                    all.insert(all.end(), m.first.begin(), m.first.end());
            }
            std::vector<int> got, out;
            for (size_t k = 0; k < c.results.size(); k++) {
                int r = sxtest::work_into(*src, out, c.request);
                EXPECT_EQ(c.results[k], r) << "call " << k;
                // work_into leaves out empty when the result is zero or negative, so a call that
                // reports the end adds nothing.
                got.insert(got.end(), out.begin(), out.end());
            }
            EXPECT_EQ(c.left_in_queue, src->msgq()->count());
            EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin())) << got.size();
        }
    }
}

TEST(MessageSource, PayloadOfPartItemsIsRefusedAndStaysCurrent)
{
    auto src = sx_make_message_source(4, 0);
    // 6 bytes are one and a half items of 4.
    sx_message_sptr bad = sx_make_message(0, 0, 0, 6);
    src->msgq()->insert_tail(bad);
    src->msgq()->insert_tail(data_msg({1}));
    std::vector<int> out;
    // The second call must fail in the same way. Had the first one dropped the bad message, the
    // second would return the item 1 and the queue would be empty.
    for (int k = 0; k < 2; k++)
        EXPECT_EQ("msg length is not a multiple of d_itemsize",
                  sxtest::error_text<std::runtime_error>([&] { sxtest::work_into(*src, out, 4); }))
            << "call " << k;
    EXPECT_EQ(1u, src->msgq()->count()) << "the next message is not taken";
}

// Items copied before a malformed message are returned; the next call
// refuses the message.
TEST(MessageSource, ItemsBeforeAPartItemPayloadAreReturnedFirst)
{
    auto src = sx_make_message_source(4, 0);
    src->msgq()->insert_tail(data_msg({1, 2}));
    src->msgq()->insert_tail(sx_make_message(0, 0, 0, 6));
    std::vector<int> out;
    // 10 items are asked for but the call returns early with 2. Throwing here would lose the items
    // already copied.
    EXPECT_EQ(2, sxtest::work_into(*src, out, 10));
    EXPECT_EQ((std::vector<int>{1, 2}), out);
    EXPECT_EQ("msg length is not a multiple of d_itemsize",
              sxtest::error_text<std::runtime_error>([&] { sxtest::work_into(*src, out, 10); }));
}

// Application thread -> message source -> graph -> message sink ->
// application thread: the bytes come back as they went.
TEST_P(MessageGraph, BytesComeBackIdentical)
{
    // The source's queue holds at most 4 messages, so inserting has to wait for the graph. That is
    // why the producer runs beside tb->run() and does not fill the queue beforehand.
    auto src = sx_make_message_source(4, 4);
    sx_msg_queue_sptr out_q = sx_make_msg_queue(0);
    auto sink = sx_make_message_sink(4, out_q, false);
    sx_top_block_sptr tb = sx_make_top_block("messages");
    tb->connect(src, 0, sink, 0);
    std::vector<int> sent;
    std::thread producer([&] {
        std::mt19937 gen(11);
        for (int m = 0; m < 60; m++) {
            // Lengths run from 0 to 499. An empty message with code 0 carries no items and must
            // not end the stream.
            std::vector<int> items(gen() % 500);
            for (int& v : items)
                v = int(gen());
            sent.insert(sent.end(), items.begin(), items.end());
            src->msgq()->insert_tail(data_msg(items));
        }
        // The end message lets the source finish, and with it tb->run() return.
        src->msgq()->insert_tail(data_msg({}, 1));
    });
    tb->run(GetParam().max_noutput_items);
    // sent belongs to the producer until this join and is read only after it.
    producer.join();
    std::vector<int> got;
    // The sink cuts messages by work call and not as they were sent, so only the joined items are
    // compared. Each record's item count must still agree with its length.
    while (sx_message_sptr m = out_q->delete_head_nowait()) {
        EXPECT_EQ(4.0, m->param1());
        EXPECT_EQ(double(m->length() / 4), m->param2());
        const int* p = reinterpret_cast<const int*>(m->payload());
        got.insert(got.end(), p, p + m->length() / 4);
    }
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, MessageGraph, testing::ValuesIn(sxtest::all_graph_params()),
                         sxtest::graph_param_name);

// stop() ends a source waiting for a message and a sink waiting for room.
TEST_P(MessageStop, StopEndsWaitsOnQueues)
{
    // Nothing is ever put on this source's queue, so its block keeps waiting for a message.
    auto src = sx_make_message_source(4, 0);
    sx_msg_queue_sptr full = sx_make_msg_queue(1);
    auto sink = sx_make_message_sink(4, full, false);
    sx_top_block_sptr tb = sx_make_top_block("message_stop");
    tb->connect(src, 0, sx_make_null_sink(4), 0);
    tb->connect(sx_make_null_source(4), 0, sink, 0);
    tb->start();
    // Waits up to 400 * 5 ms = 2 s for the null source's items to fill the queue, so that the sink
    // has no room left when stop() comes.
    for (int k = 0; k < 400 && !full->full_p(); k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(full->full_p());
    tb->stop();
    // Returning from here is the actual check: a block still waiting on its queue would keep
    // wait() from ending.
    tb->wait();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, MessageStop, testing::Values("TPB", "STS"));
