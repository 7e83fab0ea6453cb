// The single-threaded scheduler: its loop run on the test thread, and the
// scheduler that gives each connected part a thread.

#include "sched_test_blocks.h"
#include "wired_blocks.h"

#include <sx_flat_flowgraph.h>
#include <sx_null_sink.h>
#include <sx_scheduler_sts.h>
#include <sx_single_threaded_scheduler.h>

#include <pmt.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <memory>
#include <string>
#include <vector>

using sxtest::eventually;
using sxtest::make_script;
using sxtest::script_block;
using sxtest::script_block_sptr;

namespace {

// Builds a flowgraph that joins output 0 to input 0 for each edge, then sets up the connections,
// which gives the blocks the details and buffers the loop needs. A block in several edges, such as
// mid in {src, mid}, {mid, sink}, is thereby chained.
sx_flat_flowgraph_sptr wired(const std::vector<std::pair<sx_block_sptr, sx_block_sptr>>& edges)
{
    sx_flat_flowgraph_sptr ffg = sx_make_flat_flowgraph();
    for (const auto& e : edges)
        ffg->connect(sx_endpoint(e.first, 0), sx_endpoint(e.second, 0));
    ffg->validate();
    ffg->setup_connections();
    return ffg;
}

// Appends the block's name to `log` at every work call, then does `inner`
// (or the default work).
void log_work(const script_block_sptr& b, std::vector<std::string>& log,
              script_block::work_fn inner = nullptr)
{
    // The log is held by reference and must outlive the block's runs. The block reaches the
    // function as `self`; capturing the shared pointer would make the block own itself and never
    // be freed.
    b->work = [&log, inner](script_block& self, int n, std::vector<int>& nin,
                            std::vector<const void*>& in, std::vector<void*>& out) {
        log.push_back(self.name());
        if (inner)
            return inner(self, n, nin, in, out);
        int k = n;
        for (int a : nin)
            k = std::min(k, a);
        self.consume_each(k);
        return k;
    };
}

void log_stop(const script_block_sptr& b, std::vector<std::string>& log)
{
    // The name is copied for the same reason: the hook must not hold the block that holds it.
    std::string name = b->name();
    b->on_stop = [&log, name] { log.push_back("stop " + name); };
}

// Returns the counts in `results`, one per call, then SX_WORK_FINISHED.
script_block::work_fn returning(std::vector<int> results)
{
    // The counter is shared, so copies of the function, such as the one log_work captures,
    // continue one sequence. For {5} the first call returns 5 and later ones SX_WORK_FINISHED; an
    // empty list finishes at the first call. Nothing is consumed, which suits sources and blocks
    // that end at once.
    auto calls = std::make_shared<size_t>(0);
    return [results, calls](script_block&, int, std::vector<int>&, std::vector<const void*>&,
                            std::vector<void*>&) {
        size_t i = (*calls)++;
        return i < results.size() ? results[i] : SX_WORK_FINISHED;
    };
}

// Puts all used blocks into one loop, in topological order, so a block is visited after those that
// feed it. The expected orders of work, start and stop in the tests below rest on this.
sx_single_threaded_scheduler_sptr loop_over(const sx_flat_flowgraph_sptr& ffg)
{
    return sx_make_single_threaded_scheduler(
        sx_flat_flowgraph::make_block_vector(ffg->topological_sort(ffg->calc_used_blocks())));
}

// The source is called in the second pass (the first visits no source),
// then skipped while the sink, eating one item per call, makes progress,
// and called again in the pass after one without progress.
TEST(StsLoop, SourceRunsOnlyAfterAPassWithoutProgress)
{
    std::vector<std::string> log;
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    log_work(src, log, returning({5}));
    log_work(sink, log,
             [](script_block& b, int, std::vector<int>&, std::vector<const void*>&,
                std::vector<void*>&) {
                 b.consume_each(1);
                 return 1;
             });
    log_stop(src, log);
    log_stop(sink, log);
    sx_flat_flowgraph_sptr ffg = wired({{src, sink}});

    loop_over(ffg)->run();

    // The 5 items from the first source call last for five sink calls of one item each. Then a
    // pass makes no progress, the source is asked again and finishes, and the drained sink ends
    // with it.
    EXPECT_EQ(log, (std::vector<std::string>{"src", "sink", "sink", "sink", "sink", "sink", "src",
                                             "stop src", "stop sink"}));
    // The whole free space, without the executor's cap at half the buffer.
    unsigned capacity = src->detail()->output(0)->capacity();
    // One slot of a buffer stays unused, so an empty one offers capacity - 1 items.
    EXPECT_EQ(src->work_calls[0], static_cast<int>(capacity) - 1);
    EXPECT_TRUE(src->detail()->done());
    EXPECT_TRUE(sink->detail()->done());
}

// A block that returns SX_WORK_SELF_PRODUCED has its output counted from its produce() calls
// alone, and the loop does not take the call as progress, although items moved.
TEST(StsLoop, SelfProducedCommitsOnlyItsProduceAndIsNoProgress)
{
    std::vector<std::string> log;
    auto src = make_script("S", 0, 1);
    auto b = make_script("B", 1, 2);
    log_work(src, log, returning({4, 4}));
    log_work(b, log,
             [](script_block& self, int, std::vector<int>&, std::vector<const void*>&,
                std::vector<void*>&) {
                 self.consume(0, 1);
                 self.produce(0, 1);
                 return SX_WORK_SELF_PRODUCED;
             });
    // B's outputs have no readers, so they never fill.
    src->set_detail(sx_make_block_detail(0, 1));
    b->set_detail(sx_make_block_detail(1, 2));
    sxtest::attach_input(sxtest::attach_output(src, 0), b, 0);
    sx_buffer_sptr out0 = sxtest::attach_output(b, 0);
    sx_buffer_sptr out1 = sxtest::attach_output(b, 1);

    sx_make_single_threaded_scheduler({src, b})->run();

    // Since B's calls are no progress, S is called again after every second B. Items waiting for B
    // go 4, 2 after two calls, 6 after the next S, then 4; the third S call finishes, and B drains
    // those 4 in a row.
    EXPECT_EQ(log,
              (std::vector<std::string>{"S", "B", "B", "S", "B", "B", "S", "B", "B", "B", "B"}));
    // B was called 2 + 2 + 4 = 8 times and produced one item on output 0 each time.
    EXPECT_EQ(out0->items_written(), 8u);
    EXPECT_EQ(out1->items_written(), 0u);
}

// A hand-wired block with history 1 and output multiple 4, room for 12
// items and 6 readable: tries 8 (6 rounded up), halves to 4.
TEST(StsLoop, FixedRateCountRoundedUpThenHalved)
{
    auto feeder = sxtest::make_stub("feeder", 0, 1);
    script_block_sptr b = make_script("b", 1, 1);
    b->make_fixed_rate();
    b->set_output_multiple(4);
    // Finishing at the first call ends the run, so the records below hold a single search for a
    // count.
    b->work = returning({});
    b->set_detail(sx_make_block_detail(1, 1));
    sx_buffer_sptr in = sxtest::attach_output(feeder, 0);
    sxtest::attach_input(in, b, 0);
    sx_buffer_sptr out = sxtest::attach_output(b, 0);
    auto drain = sxtest::make_stub("drain", 1, 0);
    sxtest::attach_input(out, drain, 0);
    in->update_write_pointer(6);
    // The drain never reads, so what is written here stays in the buffer and leaves exactly 12 of
    // its capacity - 1 items free.
    out->update_write_pointer(static_cast<int>(out->capacity()) - 1 - 12);

    sx_make_single_threaded_scheduler({b})->run();

    // With the default forecast 8 outputs need 8 inputs, but 6 are there; 4 is the next try and
    // fits.
    EXPECT_EQ(b->forecast_calls, (std::vector<int>{8, 4}));
    EXPECT_EQ(b->work_calls, std::vector<int>{4});
}

// The forecast asks for 5000 items whatever the output count, so trying smaller counts cannot
// help, and the buffer can never hold that many. The loop must report this and mark the block done
// instead of waiting forever; work is never called.
TEST(StsLoop, NeedBeyondTheInputBufferIsReportedAndFinished)
{
    auto feeder = sxtest::make_stub("feeder", 0, 1);
    script_block_sptr b = make_script("b", 1, 0);
    b->forecast_fn = [](int, std::vector<int>& need) { need.assign(need.size(), 5000); };
    b->set_detail(sx_make_block_detail(1, 0));
    sx_buffer_sptr in = sxtest::attach_output(feeder, 0, 4096);
    sxtest::attach_input(in, b, 0);
    in->update_write_pointer(10);

    testing::internal::CaptureStderr();
    sx_make_single_threaded_scheduler({b})->run();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "\nsched: <sx_block b (" + std::to_string(b->unique_id()) +
                       ")> is requesting more input data\n  than we can provide.\n"
                       "  ninput_items_required = 5000\n"
                       "  max_possible_items_available = " +
                       std::to_string(in->capacity() - 1) +
                       "\n  If this is a filter, consider reducing the number of taps.\n");
    EXPECT_TRUE(b->work_calls.empty());
    EXPECT_TRUE(b->detail()->done());
}

// The work that asks the loop to stop sees the request at once, and so do
// the blocks' stop(); the loop's thread sees none once the loop has ended.
TEST(StsLoop, StopEndsTheLoopBeforeTheNextVisitAndStopsEveryBlock)
{
    std::vector<std::string> log;
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    sx_flat_flowgraph_sptr ffg = wired({{src, sink}});
    sx_single_threaded_scheduler_sptr loop = loop_over(ffg);
    std::vector<bool> seen;
    // With the default work the source never finishes, so only the stop request can end this run.
    log_work(src, log);
    log_work(sink, log,
             [&loop, &seen](script_block& b, int n, std::vector<int>&, std::vector<const void*>&,
                            std::vector<void*>&) {
                 seen.push_back(sx_block::stop_requested());
                 loop->stop();
                 seen.push_back(sx_block::stop_requested());
                 b.consume_each(n);
                 return n;
             });
    log_stop(src, log);
    sink->on_stop = [&log, &seen] {
        log.push_back("stop sink");
        seen.push_back(sx_block::stop_requested());
    };

    loop->run();

    EXPECT_EQ(log, (std::vector<std::string>{"src", "sink", "stop src", "stop sink"}));
    // In order: before the request, right after it within the same work call, and in the sink's
    // stop().
    EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
    EXPECT_FALSE(sx_block::stop_requested());
}

// An exception leaves the loop, but only after every block that was
// started has been stopped.
TEST(StsLoop, ExceptionStopsEveryStartedBlock)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr mid = make_script("mid", 1, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    mid->work = sxtest::throwing_work("boom");
    sx_flat_flowgraph_sptr ffg = wired({{src, mid}, {mid, sink}});

    // The loop runs on the test's own thread, so the exception reaches the caller of run()
    // directly.
    EXPECT_THROW(loop_over(ffg)->run(), std::runtime_error);
    for (const script_block_sptr& b : {src, mid, sink})
        EXPECT_EQ(b->nstops, 1) << b->name();
}

// Blocks start in topological order: src succeeds, mid throws, sink is never reached. A block
// whose start() threw does not count as started and gets no stop().
TEST(StsLoop, FailedStartStopsOnlyTheBlocksStartedBefore)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr mid = make_script("mid", 1, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    mid->on_start = [] { throw std::runtime_error("no start"); };
    sx_flat_flowgraph_sptr ffg = wired({{src, mid}, {mid, sink}});

    EXPECT_THROW(loop_over(ffg)->run(), std::runtime_error);
    EXPECT_EQ(src->nstops, 1);
    EXPECT_EQ(mid->nstops, 0);
    EXPECT_EQ(sink->nstarts, 0);
    EXPECT_EQ(sink->nstops, 0);
}

TEST(StsLoop, NullBlockOrOneWithoutDetailIsRefused)
{
    // Both crashed the loop's first visit before.
    EXPECT_THROW(sx_make_single_threaded_scheduler({nullptr}), std::invalid_argument);
    // A block made by its factory but never wired has no detail, and the scheduler must refuse it
    // when constructed, before any run.
    sx_block_sptr unwired = sx_make_null_sink(sizeof(float));
    try {
        sx_make_single_threaded_scheduler({unwired});
        ADD_FAILURE() << "an unwired block was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ("sx_single_threaded_scheduler: block null_sink has no block detail",
                  std::string(e.what()));
    }
}

// Two graphs with no edge between them go into one flowgraph, and each must get its own loop
// thread. The sources never finish, so each part ends by its sink's exception, which is reported
// on the standard error stream and does not reach wait().
TEST(StsScheduler, EachConnectedPartRunsInAThreadOfItsOwn)
{
    script_block_sptr src_a = make_script("src_a", 0, 1);
    script_block_sptr sink_a = make_script("sink_a", 1, 0);
    script_block_sptr src_b = make_script("src_b", 0, 1);
    script_block_sptr sink_b = make_script("sink_b", 1, 0);
    boost::thread::id thread_a, thread_b;
    src_a->on_start = [&] { thread_a = boost::this_thread::get_id(); };
    src_b->on_start = [&] { thread_b = boost::this_thread::get_id(); };
    sink_a->work = sxtest::throwing_work("end of a");
    sink_b->work = sxtest::throwing_work("end of b");
    sx_flat_flowgraph_sptr ffg = wired({{src_a, sink_a}, {src_b, sink_b}});

    testing::internal::CaptureStderr();
    sx_scheduler_sptr sched = sx_scheduler_sts::make(ffg, 100000);
    sched->wait();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("thread[single-threaded-scheduler]: end of a\n"), std::string::npos) << err;
    EXPECT_NE(err.find("thread[single-threaded-scheduler]: end of b\n"), std::string::npos) << err;
    // The ids also prove that the start hooks ran: two ids never assigned would compare equal.
    EXPECT_NE(thread_a, thread_b);
    EXPECT_NE(thread_a, boost::this_thread::get_id());
    for (const script_block_sptr& b : {src_a, sink_a, src_b, sink_b})
        EXPECT_EQ(b->nstops, 1) << b->name();
}

// Stop requests end the loop quietly, every block stopped once; values
// posted meanwhile are never taken out of their queues.
TEST(StsScheduler, StopEndsEveryThreadAndLeavesPostedValuesQueued)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    std::atomic<int> handled{0};
    std::atomic<int> calls{0};
    sink->set_msg_handler([&](pmt::pmt_handle) { handled++; });
    sink->work = [&](script_block& b, int n, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) {
        calls++;
        b.consume_each(n);
        return n;
    };
    sx_flat_flowgraph_sptr ffg = wired({{src, sink}});

    testing::internal::CaptureStderr();
    sx_scheduler_sptr sched = sx_scheduler_sts::make(ffg, 100000);
    sink->post(pmt::pmt_from_long(1));
    // More than ten work calls give the loop ample chance to take the posted value, so finding it
    // still queued at the end means something.
    EXPECT_TRUE(eventually([&] { return calls > 10; }));
    sched->stop();
    sched->wait();
    // A second wait() on threads that have already ended must simply return.
    sched->wait();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(src->nstops, 1);
    EXPECT_EQ(sink->nstops, 1);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(sink->detail()->tpb.messages.size(), 1u);
}

} // namespace
