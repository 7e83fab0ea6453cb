// The thread-per-block scheduler, made directly on set-up flat graphs.

#include "sched_test_blocks.h"
#include "wired_blocks.h"

#include <sx_flat_flowgraph.h>
#include <sx_scheduler_tpb.h>
#include <sx_tpb_thread_body.h>

#include <pmt.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using sxtest::eventually;
using sxtest::make_script;
using sxtest::script_block;
using sxtest::script_block_sptr;

namespace {

// Builds the text by which error reports identify a block: one named src with id 5 gives
// "<sx_block src (5)>".
std::string text(const sx_block_sptr& b)
{
    return "<sx_block " + b->name() + " (" + std::to_string(b->unique_id()) + ")>";
}

// A chain of blocks, validated and set up.
sx_flat_flowgraph_sptr chain(const std::vector<sx_block_sptr>& blocks)
{
    sx_flat_flowgraph_sptr ffg = sx_make_flat_flowgraph();
    // Joins output 0 of each block to input 0 of the next. Writing i + 1 < size() keeps an empty
    // list harmless, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < blocks.size(); i++)
        ffg->connect(sx_endpoint(blocks[i], 0), sx_endpoint(blocks[i + 1], 0));
    // Validation comes before the connections are set up, and both before a scheduler is made on
    // the graph.
    ffg->validate();
    ffg->setup_connections();
    return ffg;
}

TEST(TpbScheduler, ThreadNamesCarryTheTopologicalIndexAndTheBlock)
{
    // Made sink first, so that creation order and graph order differ.
    script_block_sptr sink = make_script("sink", 1, 0);
    script_block_sptr filter = make_script("filter", 1, 1);
    script_block_sptr src = make_script("src", 0, 1);
    for (const script_block_sptr& b : {sink, filter, src}) {
        // The name is copied into the lambda, which runs on the block's thread after this loop
        // iteration has ended.
        std::string name = b->name();
        b->on_start = [name] { throw std::runtime_error("no start for " + name); };
    }
    sx_flat_flowgraph_sptr ffg = chain({src, filter, sink});

    // Capture starts before the scheduler is made, because making it starts the threads and a
    // failing start may report at once.
    testing::internal::CaptureStderr();
    sx_scheduler_sptr sched = sx_scheduler_tpb::make(ffg, 100000);
    sched->wait();
    std::string err = testing::internal::GetCapturedStderr();

    // The three threads report in no fixed order, so each line is searched for on its own. src has
    // index 0 although it was made last: the index follows the graph.
    EXPECT_NE(err.find("thread[thread-per-block[0]: " + text(src) + "]: no start for src\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("thread[thread-per-block[1]: " + text(filter) + "]: no start for filter\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("thread[thread-per-block[2]: " + text(sink) + "]: no start for sink\n"),
              std::string::npos)
        << err;
    // A block whose start failed is never stopped.
    EXPECT_EQ(src->nstops + filter->nstops + sink->nstops, 0);
}

// Where the middle block of src -> middle -> sink raises.
enum throw_site { IN_WORK, IN_FORECAST, IN_START, IN_HANDLER, IN_WORK_NON_STD };

// One row of the failure table: where the middle block throws, the report expected for it and how
// often it is then stopped. middle_stops is 0 only for a failure in start, since the other sites
// are reached after a successful start.
struct failure_case {
    const char* name;
    throw_site site;
    const char* report; // after "]: "
    int middle_stops;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct, so it must stay in the namespace of failure_case.
void PrintTo(const failure_case& c, std::ostream* os)
{
    *os << c.name;
}

class TpbFailure : public ::testing::TestWithParam<failure_case> {};

// The failing block's thread reports and ends; the block is marked done, so
// its neighbours finish and wait() returns.
TEST_P(TpbFailure, IsReportedAndTheRestOfTheGraphEnds)
{
    const failure_case& c = GetParam();
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr middle = make_script("middle", 1, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    switch (c.site) {
    case IN_WORK:
        middle->work = sxtest::throwing_work("boom");
        break;
    case IN_FORECAST:
        middle->forecast_fn = [](int, std::vector<int>&) { throw std::runtime_error("boom"); };
        break;
    case IN_START:
        middle->on_start = [] { throw std::runtime_error("boom"); };
        break;
    case IN_HANDLER:
        middle->set_msg_handler([](pmt::pmt_handle) { throw std::runtime_error("boom"); });
        break;
    case IN_WORK_NON_STD:
        // Throws an int, which is no std::exception and has no what() text, so the report falls
        // back to a fixed message. The return type is spelled out because a body without a return
        // statement would be deduced as void.
        middle->work = [](script_block&, int, std::vector<int>&, std::vector<const void*>&,
                          std::vector<void*>&) -> int { throw 42; };
        break;
    }
    sx_flat_flowgraph_sptr ffg = chain({src, middle, sink});

    testing::internal::CaptureStderr();
    sx_scheduler_sptr sched = sx_scheduler_tpb::make(ffg, 100000);
    // The other sites fail without outside help; a handler runs only once a value arrives.
    if (c.site == IN_HANDLER)
        middle->post(pmt::pmt_from_long(1));
    sched->wait();
    std::string err = testing::internal::GetCapturedStderr();

    // Compares the whole output, so a second report or one from a neighbour would fail the case.
    // The index is 1 because middle is second in the chain.
    EXPECT_EQ(err, "thread[thread-per-block[1]: " + text(middle) + "]: " + c.report + "\n");
    EXPECT_EQ(src->nstops, 1);
    EXPECT_EQ(sink->nstops, 1);
    EXPECT_EQ(middle->nstops, c.middle_stops);
    EXPECT_TRUE(src->detail()->done());
    EXPECT_TRUE(sink->detail()->done());
}

const failure_case failure_cases[] = {
    {"Work", IN_WORK, "boom", 1},
    {"Forecast", IN_FORECAST, "boom", 1},
    {"Start", IN_START, "boom", 0},
    {"MessageHandler", IN_HANDLER, "boom", 1},
    {"NonStandardException", IN_WORK_NON_STD, "caught unrecognized exception", 1},
};

// The generator turns each row's name into the test's suffix, as in
// Sites/TpbFailure.IsReportedAndTheRestOfTheGraphEnds/Work. Names must therefore be unique and
// hold only characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Sites, TpbFailure, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<failure_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(TpbScheduler, StopEndsEveryThreadQuietlyAndStopsEachBlockOnce)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr filter = make_script("filter", 1, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    // Atomic because the sink's thread increments it while the test thread polls it.
    std::atomic<int> sink_calls{0};
    sink->work = [&](script_block& b, int n, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) {
        // Consuming all n items keeps room in the buffer, so data goes on flowing until the stop.
        b.consume_each(n);
        sink_calls++;
        return n;
    };
    sx_flat_flowgraph_sptr ffg = chain({src, filter, sink});

    testing::internal::CaptureStderr();
    sx_scheduler_sptr sched = sx_scheduler_tpb::make(ffg, 100000);
    // More than ten sink calls show that data is passing through the whole chain, so the stop hits
    // running threads and not ones still starting.
    EXPECT_TRUE(eventually([&] { return sink_calls > 10; }));
    sched->stop();
    sched->wait();
    // Ending through stop() must not be reported as a failure. The counts below are read after
    // wait(), when the block threads have ended.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const script_block_sptr& b : {src, filter, sink}) {
        EXPECT_EQ(b->nstarts, 1) << b->name();
        EXPECT_EQ(b->nstops, 1) << b->name();
    }
    // A second wait returns at once.
    sched->wait();
}

TEST(TpbScheduler, StopInterruptsASleepingBlock)
{
    script_block_sptr src = make_script("src", 0, 1);
    src->work = sxtest::sleeping_work();
    script_block_sptr sink = make_script("sink", 1, 0);
    sx_flat_flowgraph_sptr ffg = chain({src, sink});

    sx_scheduler_sptr sched = sx_scheduler_tpb::make(ffg, 100000);
    // Both starts are awaited, so that each block is known to have started and the stop counts
    // below are definite.
    EXPECT_TRUE(eventually([&] { return src->nstarts == 1 && sink->nstarts == 1; }));
    sched->stop();
    sched->wait();
    EXPECT_EQ(src->nstops, 1);
    EXPECT_EQ(sink->nstops, 1);
}

TEST(TpbScheduler, StopFromAnotherThreadEndsAWait)
{
    script_block_sptr src = make_script("src", 0, 1);
    src->work = sxtest::sleeping_work();
    script_block_sptr sink = make_script("sink", 1, 0);
    sx_flat_flowgraph_sptr ffg = chain({src, sink});

    sx_scheduler_sptr sched = sx_scheduler_tpb::make(ffg, 100000);
    boost::thread stopper([&] {
        // The result is ignored on purpose: stop() is called even if the start is not seen in
        // time, otherwise the wait() below might not return.
        eventually([&] { return src->nstarts == 1; });
        sched->stop();
    });
    sched->wait();
    stopper.join();
    // Only src is checked, because only its start was awaited before the stop.
    EXPECT_EQ(src->nstops, 1);
}

// A sink waiting for input (its source sleeps) takes the values posted to
// it while it waits, in order, on its own thread.
TEST(TpbScheduler, PostedValuesReachTheHandlerOnTheBlockThread)
{
    script_block_sptr src = make_script("src", 0, 1);
    src->work = sxtest::sleeping_work();
    script_block_sptr sink = make_script("sink", 1, 0);
    // Guards received and handler_thread, which the handler writes on the sink's thread while the
    // test thread polls the size.
    std::mutex m;
    std::vector<long> received;
    boost::thread::id handler_thread;
    boost::thread::id start_thread;
    // Records the thread that starts the block, to be compared with the one that runs the handler.
    sink->on_start = [&] { start_thread = boost::this_thread::get_id(); };
    sink->set_msg_handler([&](pmt::pmt_handle msg) {
        std::lock_guard<std::mutex> guard(m);
        received.push_back(pmt::pmt_to_long(msg));
        handler_thread = boost::this_thread::get_id();
    });
    sx_flat_flowgraph_sptr ffg = chain({src, sink});

    // Posting begins at once, perhaps before the sink's thread waits for input; values that come
    // early stay queued until it looks.
    sx_scheduler_sptr sched = sx_scheduler_tpb::make(ffg, 100000);
    for (long i = 0; i < 10; i++)
        sink->post(pmt::pmt_from_long(i));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> guard(m);
        return received.size() == 10;
    }));
    sched->stop();
    sched->wait();
    // No lock is needed from here on, since wait() has returned and the handler can no longer run.
    EXPECT_EQ(received, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(handler_thread, start_thread);
    EXPECT_NE(handler_thread, boost::this_thread::get_id());
}

TEST(TpbScheduler, ValuePostedToABlockWithoutHandlerIsDropped)
{
    script_block_sptr src = make_script("src", 0, 1);
    src->work = sxtest::sleeping_work();
    script_block_sptr sink = make_script("sink", 1, 0);
    sx_flat_flowgraph_sptr ffg = chain({src, sink});

    sx_scheduler_sptr sched = sx_scheduler_tpb::make(ffg, 100000);
    sink->post(pmt::pmt_from_long(7));
    sx_block_detail_sptr d = sink->detail();
    EXPECT_TRUE(eventually([&] {
        // The block's thread also changes the queue, so it is inspected under the mutex. The value
        // was posted earlier on this thread, so an empty queue means the block has taken it out.
        boost::lock_guard<boost::mutex> guard(d->tpb.mutex);
        return d->tpb.messages.empty();
    }));
    sched->stop();
    sched->wait();
}

// The loop of one block run on the test thread: a block that is already
// done wakes both neighbours before its loop ends.
TEST(TpbThreadBody, DoneBlockWakesBothNeighbours)
{
    auto up = sxtest::make_stub("up", 0, 1);
    script_block_sptr block = make_script("block", 1, 1);
    // No flat graph sets this block up, so its detail, with one input and one output, is made by
    // hand before buffers are attached to it.
    block->set_detail(sx_make_block_detail(1, 1));
    auto down = sxtest::make_stub("down", 1, 0);
    sxtest::attach_input(sxtest::attach_output(up, 0), block, 0);
    sxtest::attach_input(sxtest::attach_output(block, 0), down, 0);
    // Marked done beforehand, so the loop ends without calling work, as the empty work_calls below
    // confirms.
    block->detail()->set_done(true);

    {
        // Constructing the body runs the block's whole loop on the calling thread and returns when
        // it ends, so the flags can be read without locking.
        sx_tpb_thread_body body(block, 100000);
    }

    EXPECT_TRUE(up->detail()->tpb.output_changed);
    EXPECT_FALSE(up->detail()->tpb.input_changed);
    EXPECT_TRUE(down->detail()->tpb.input_changed);
    EXPECT_FALSE(down->detail()->tpb.output_changed);
    EXPECT_TRUE(block->work_calls.empty());
    // Even a block that was done from the outset is started and stopped once.
    EXPECT_EQ(block->nstarts, 1);
    EXPECT_EQ(block->nstops, 1);
}

} // namespace
