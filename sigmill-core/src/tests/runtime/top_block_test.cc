// The top block: starting, stopping, waiting, refusals, locking and the
// restart on the last unlock. Graphs run under the process's scheduler.

#include "sched_test_blocks.h"

#include <sx_head.h>
#include <sx_hier_block2.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using sxtest::eventually;
using sxtest::make_script;
using sxtest::script_block;
using sxtest::script_block_sptr;

namespace {

// Adds nothing to the base fixture; it gives the tests their own suite name.
class TopBlock : public sxtest::scheduler_test {};

// The same text is expected while the graph runs, after stop() and after the graph has ended by
// itself.
const char* const already_running =
    "top_block::start: top block already running or wait() not called after previous stop()";

// Expects `fn` to raise E with exactly `text`.
template <typename E, typename F> void expect_error(F fn, const std::string& text)
{
    // An exception of another type is not caught here and fails the test through GoogleTest.
    try {
        fn();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// null source -> head(n) -> null sink, 4-byte items.
sx_top_block_sptr head_graph(uint64_t n)
{
    // The caller gets just the top block, so its connections are what keep the three blocks alive.
    sx_top_block_sptr tb = sx_make_top_block("top");
    sx_head_sptr head = sx_make_head(4, n);
    tb->connect(sx_make_null_source(4), 0, head, 0);
    tb->connect(head, 0, sx_make_null_sink(4), 0);
    return tb;
}

TEST_P(TopBlock, FactoryReturnsATopBlockThatSharesItsOwnership)
{
    sx_top_block_sptr tb = sx_make_top_block("top");
    ASSERT_TRUE(tb);
    EXPECT_EQ(tb->name(), "top");
    EXPECT_EQ(tb->to_top_block(), tb);
    // The factory's result must be the sole owner. A strong reference from the top block to itself
    // would keep it from ever being freed.
    EXPECT_EQ(tb.use_count(), 1);
}

TEST_P(TopBlock, RunReturnsWhenTheHeadHasPassedItsItems)
{
    sx_top_block_sptr tb = sx_make_top_block("top");
    sx_head_sptr head = sx_make_head(4, 100000);
    auto sink = sx_make_null_sink(4);
    tb->connect(sx_make_null_source(4), 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->run(100000);
    EXPECT_EQ(sink->nitems_read(0), 100000u);
}

TEST_P(TopBlock, StopAndWaitEndARunningGraph)
{
    // At 2^62 items the head won't finish in the life of a test, so stop() has to end the graph.
    sx_top_block_sptr tb = head_graph(1ull << 62);
    tb->start(100000);
    tb->stop();
    tb->wait();
}

TEST_P(TopBlock, StartIsRefusedUntilWaitHasBeenCalled)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(src, 0, sink, 0);

    tb->start(100000);
    // Refused once while running and once more after stop(): wait() is what clears the running
    // state.
    expect_error<std::runtime_error>([&] { tb->start(100000); }, already_running);
    tb->stop();
    expect_error<std::runtime_error>([&] { tb->start(100000); }, already_running);
    tb->wait();

    // Holding the old details and buffer keeps their addresses from being reused, so the
    // inequalities below really prove that new ones were made.
    sx_block_detail_sptr old_src = src->detail();
    sx_block_detail_sptr old_sink = sink->detail();
    sx_buffer_sptr old_buffer = old_src->output(0);
    tb->start(100000);
    EXPECT_NE(src->detail(), old_src);
    EXPECT_NE(sink->detail(), old_sink);
    EXPECT_NE(src->detail()->output(0), old_buffer);
    tb->stop();
    tb->wait();
    // Two starts, not four: the refused calls reached no block.
    EXPECT_EQ(src->nstarts, 2);
    EXPECT_EQ(src->nstops, 2);
}

TEST_P(TopBlock, StartIsRefusedAfterTheGraphEndedByItselfUntilWait)
{
    sx_top_block_sptr tb = head_graph(1000);
    // The 1000 items may or may not have passed by the next call. The refusal is the same either
    // way, so the test needs no delay.
    tb->start(100000);
    // The graph ends by itself; running stays set until wait().
    expect_error<std::runtime_error>([&] { tb->start(100000); }, already_running);
    tb->wait();
    tb->start(100000);
    tb->wait();
}

TEST_P(TopBlock, RefusedStartStillStoresTheCapAndALaterStartPassesIt)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    // Atomic because work runs on a scheduler thread while the test thread polls it.
    std::atomic<int> calls{0};
    src->work = [&](script_block&, int n, std::vector<int>&, std::vector<const void*>&,
                    std::vector<void*>&) {
        calls++;
        return n;
    };
    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(src, 0, sink, 0);

    // Locking a graph that isn't running has one visible effect, the refusal of start().
    tb->lock();
    expect_error<std::runtime_error>([&] { tb->start(7); },
                                     "top_block::start: can't start with flow graph locked");
    // The cap is stored before the lock is checked, so it survives the refused start.
    EXPECT_EQ(tb->max_noutput_items(), 7);
    // Unlocking a graph that wasn't running doesn't start it; otherwise the next start() would be
    // refused.
    tb->unlock();

    tb->start(7);
    EXPECT_TRUE(eventually([&] { return calls > 3; }));
    // work_calls is read only after wait() has returned, when no block thread is left to append to
    // it.
    tb->stop();
    tb->wait();
    // The single-threaded scheduler does not use the cap.
    if (!sts()) {
        // Stops here on an empty list, since the line below dereferences max_element's result.
        ASSERT_FALSE(src->work_calls.empty());
        EXPECT_EQ(*std::max_element(src->work_calls.begin(), src->work_calls.end()), 7);
    }
}

TEST_P(TopBlock, CapBelowOneIsRefusedAndNotStored)
{
    sx_top_block_sptr tb = head_graph(1000);
    // A known cap, so that the check after the four refusals can tell whether one of them was
    // stored.
    tb->set_max_noutput_items(500);
    EXPECT_THROW(tb->start(0), std::invalid_argument);
    EXPECT_THROW(tb->start(-5), std::invalid_argument);
    EXPECT_THROW(tb->run(0), std::invalid_argument);
    EXPECT_THROW(tb->set_max_noutput_items(0), std::invalid_argument);
    EXPECT_EQ(tb->max_noutput_items(), 500);
    // 1 is the smallest cap accepted, and a graph has to finish with it.
    tb->run(1);
}

TEST_P(TopBlock, NeverStartedTopBlockStopsWaitsDumpsNothingAndFrees)
{
    // Counts are compared with this snapshot, taken before the scope that creates and frees the
    // top block.
    std::vector<int> before = sxtest::live_counts();
    {
        sx_top_block_sptr tb = sx_make_top_block("top");
        // stop() and wait() have to return at once when there was no start().
        tb->stop();
        tb->wait();
        testing::internal::CaptureStdout();
        tb->dump();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(sxtest::live_counts(), before);
}

TEST_P(TopBlock, DumpPrintsTheStartedGraph)
{
    sx_top_block_sptr tb = head_graph(1000);
    // The graph has already ended when dump() is called, and its edges must still be printed.
    tb->run();
    testing::internal::CaptureStdout();
    tb->dump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" edge: "), std::string::npos) << out;
}

TEST_P(TopBlock, DestroyingARunningTopBlockStopsAndWaitsFirst)
{
    std::vector<int> before = sxtest::live_counts();
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    {
        sx_top_block_sptr tb = sx_make_top_block("top");
        tb->connect(src, 0, sink, 0);
        tb->start();
        // Waits until both blocks have started, so that the single stop expected of each below has
        // a start to match.
        EXPECT_TRUE(eventually([&] { return src->nstarts == 1 && sink->nstarts == 1; }));
    }
    // Both blocks were stopped before the top block was gone.
    EXPECT_EQ(src->nstops, 1);
    EXPECT_EQ(sink->nstops, 1);
    // The test's own references are the last ones, so the counts can match only after these are
    // dropped.
    src.reset();
    sink.reset();
    EXPECT_EQ(sxtest::live_counts(), before);
}

// After a graph has run and stopped and everything is released, no block,
// detail, buffer, reader or message is left.
TEST_P(TopBlock, ReleasingAStoppedGraphLeavesNothingAlive)
{
    std::vector<int> before = sxtest::live_counts();
    {
        sx_top_block_sptr tb = sx_make_top_block("top");
        script_block_sptr mid = make_script("mid", 1, 1);
        mid->work = sxtest::sleeping_work();
        tb->connect(sx_make_null_source(4), 0, mid, 0);
        tb->connect(mid, 0, sx_make_null_sink(4), 0);
        tb->start();
        // Some of these messages may still be queued when stop() comes, and they must be freed
        // along with the block.
        for (int i = 0; i < 5; i++)
            mid->post(pmt::pmt_from_long(i));
        tb->stop();
        tb->wait();
    }
    EXPECT_EQ(sxtest::live_counts(), before);
}

TEST_P(TopBlock, ValidationErrorPassesToStartAndALaterStartWorks)
{
    sx_top_block_sptr tb = sx_make_top_block("top");
    auto copy_in = make_script("two_in", 2, 1);
    auto src = sx_make_null_source(4);
    auto head = sx_make_head(4, 1000);
    tb->connect(src, 0, copy_in, 1); // input 0 left unconnected
    tb->connect(copy_in, 0, head, 0);
    tb->connect(head, 0, sx_make_null_sink(4), 0);
    // The failed start must not leave the top block marked as running: the run() below goes ahead
    // with no wait() in between.
    EXPECT_THROW(tb->start(), std::runtime_error);
    // Moves the first source to input 0 and gives input 1 a source of its own, which completes the
    // two inputs the block requires.
    tb->disconnect(src, 0, copy_in, 1);
    tb->connect(src, 0, copy_in, 0);
    tb->connect(sx_make_null_source(4), 0, copy_in, 1);
    tb->run();
}

TEST_P(TopBlock, UnpairedUnlockIsRefusedAndLeavesTheCountAtZero)
{
    sx_top_block_sptr tb = head_graph(1000);
    expect_error<std::runtime_error>([&] { tb->unlock(); }, "unpaired unlock() call");
    tb->lock();
    tb->unlock();
    // Tried again after a proper pair, because a refused unlock that still lowered the count would
    // upset the pairing from then on.
    expect_error<std::runtime_error>([&] { tb->unlock(); }, "unpaired unlock() call");
    // Goes through only if the lock count is back at 0, since start() refuses a locked graph.
    tb->run();
}

TEST_P(TopBlock, LockingANestedBlockLocksTheTopBlock)
{
    sx_top_block_sptr tb = sx_make_top_block("top");
    sx_hier_block2_sptr hier =
        sx_make_hier_block2("hier", sx_make_io_signature(1, 1, 4), sx_make_io_signature(1, 1, 4));
    sx_head_sptr head = sx_make_head(4, 1000);
    // self() stands for the outer ports of the nested block, so data enters at its input, passes
    // the head and leaves at its output.
    hier->connect(hier->self(), 0, head, 0);
    hier->connect(head, 0, hier->self(), 0);
    tb->connect(sx_make_null_source(4), 0, hier, 0);
    tb->connect(hier, 0, sx_make_null_sink(4), 0);

    // The lock is taken on the nested block and shows on the top block, whose start() is refused.
    hier->lock();
    expect_error<std::runtime_error>([&] { tb->start(); },
                                     "top_block::start: can't start with flow graph locked");
    hier->unlock();
    tb->run();
}

// Restarts on the last unlock, counted by the blocks' start() calls.
TEST_P(TopBlock, OnlyTheLastUnlockRestartsARunningGraph)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(src, 0, sink, 0);
    tb->start();
    EXPECT_TRUE(eventually([&] { return src->nstarts == 1; }));

    tb->lock();
    tb->lock();
    tb->unlock();
    // The inner unlock leaves the count at 1, so nothing may have been stopped yet.
    EXPECT_EQ(src->nstops, 0);
    tb->unlock();
    // Checked without polling: the last unlock stops the old graph before it returns. The new
    // start calls are polled, as they may come later from scheduler threads.
    EXPECT_EQ(src->nstops, 1);
    EXPECT_TRUE(eventually([&] { return src->nstarts == 2 && sink->nstarts == 2; }));

    // After stop() running is still set, so the last unlock restarts.
    tb->stop();
    tb->lock();
    tb->unlock();
    EXPECT_TRUE(eventually([&] { return src->nstarts == 3; }));
    tb->stop();
    tb->wait();
    // One stop from the restart, one from the first stop() and one from the last. The restart
    // after stop() adds none, since the blocks had already been stopped.
    EXPECT_EQ(src->nstops, 3);
}

TEST_P(TopBlock, RestartPassesTheStoredCap)
{
    script_block_sptr src = make_script("src", 0, 1);
    std::atomic<int> calls{0};
    src->work = [&](script_block&, int n, std::vector<int>&, std::vector<const void*>&,
                    std::vector<void*>&) {
        calls++;
        return n;
    };
    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(src, 0, sx_make_null_sink(4), 0);
    tb->start(100000);
    // Stores a new cap while the graph runs with 100000; the restart is what passes it to the
    // blocks.
    tb->set_max_noutput_items(11);
    tb->lock();
    tb->unlock();
    // Counted after the restart, so the calls waited for below belong to the new run.
    int seen = calls;
    EXPECT_TRUE(eventually([&] { return calls > seen + 3; }));
    tb->stop();
    tb->wait();
    if (!sts()) {
        // Earlier calls ran under the old cap, so just the last three are examined. At least four
        // calls came after the count was taken.
        EXPECT_EQ(*std::max_element(src->work_calls.end() - 3, src->work_calls.end()), 11);
    }
}

TEST_P(TopBlock, RewiredGraphEndsByItselfAfterTheRestart)
{
    sx_top_block_sptr tb = sx_make_top_block("top");
    auto src = sx_make_null_source(4);
    auto sink = sx_make_null_sink(4);
    tb->connect(src, 0, sink, 0);
    tb->start(100000);
    // Holding the lock defers the restart until the rewiring is complete, so the graph is never
    // restarted with the sink unconnected.
    tb->lock();
    tb->disconnect(src, 0, sink, 0);
    auto head = sx_make_head(4, 100000);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->unlock();
    // No stop() is called. The wait returns because the head now in the graph ends it.
    tb->wait();
}

// A thread blocked in wait() while another restarts the graph keeps
// waiting for the restarted graph, and returns only after it is stopped.
TEST_P(TopBlock, WaitInAnotherThreadOutlastsARestart)
{
    script_block_sptr src = make_script("src", 0, 1);
    script_block_sptr sink = make_script("sink", 1, 0);
    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(src, 0, sink, 0);
    tb->start();

    std::atomic<bool> stop_called{false};
    std::atomic<bool> returned_early{false};
    // Set just before wait() is entered, so that the restarts don't begin before the thread has
    // got that far.
    std::atomic<bool> waiting{false};
    boost::thread waiter([&] {
        waiting = true;
        tb->wait();
        // True if wait() came back before the test thread announced its stop.
        returned_early = !stop_called;
    });
    EXPECT_TRUE(eventually([&] { return waiting.load(); }));
    for (int i = 0; i < 3; i++) {
        tb->lock();
        tb->unlock();
    }
    // One start plus three restarts makes four.
    EXPECT_TRUE(eventually([&] { return src->nstarts == 4; }));
    // Has to be set before stop(). In the other order the waiter could return between the two
    // lines and be reported as early.
    stop_called = true;
    tb->stop();
    // Joining first makes the waiter's result final before it is read.
    waiter.join();
    EXPECT_FALSE(returned_early);
    // wait() cleared running: the top block can start again.
    tb->start();
    tb->stop();
    tb->wait();
}

// A child that fork() makes while the graph runs, and that destroys the top
// block it inherited (the last holder), ends at once: it neither stops nor
// waits for the parent's threads, which it does not have, and frees nothing
// the parent's graph still uses. The parent's graph runs on to its right
// end, with the parent's wait on the main thread or on another thread.
TEST_P(TopBlock, ForkedChildDestroysAnInheritedRunningTopBlockAndEndsAtOnce)
{
    for (bool wait_on_thread : {false, true}) {
        SCOPED_TRACE(wait_on_thread ? "parent waits on another thread" : "parent waits later");
        // At the throttle's 1e6 items per second, 300000 items take about 0.3 s, long enough to
        // fork while the graph is still running.
        const int n = 300000;
        // The source repeats 0 to 999, so item i must equal i % 1000, and a lost, doubled or
        // misplaced item shows up at the sink.
        std::vector<int> pattern(1000);
        for (int i = 0; i < 1000; i++)
            pattern[i] = i;
        sx_top_block_sptr tb = sx_make_top_block("parent");
        auto sink = sx_make_vector_sink_i(1);
        auto head = sx_make_head(4, n);
        auto thr = sx_make_throttle(4, 1e6);
        tb->connect(sx_make_vector_source_i(pattern, true, 1), 0, thr, 0);
        tb->connect(thr, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        tb->start();
        boost::thread waiter;
        if (wait_on_thread) {
            waiter = boost::thread([&] { tb->wait(); });
            // Gives the thread time to enter wait() before the fork. 20 ms is a small part of the
            // 0.3 s run.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }

        const pid_t pid = fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            // Destroys the child's copy of the top block, the step under test.
            tb.reset();
            // _exit ends the child without exit handlers or static destructors and without
            // flushing the stdio buffers copied from the parent. It also keeps the child from
            // running on into the rest of the test.
            _exit(0);
        }
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // WNOHANG makes waitpid return 0 while the child lives, so a hung child runs into the
        // deadline instead of blocking the test.
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Kills and reaps a child that hangs. ended keeps its 0, so the check below still reports
        // the failure.
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_EQ(ended, pid) << "the child did not end within 2 s";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The sink is still short of n after the child has ended, which proves that the graph was
        // running at the fork.
        EXPECT_LT(sink->nitems_read(0), uint64_t(n)) << "the graph had ended before the fork";

        // The thread is already in wait() in one round, so joining it is enough. In the other the
        // main thread calls wait() itself.
        if (wait_on_thread)
            waiter.join();
        else
            tb->wait();
        // Read once the graph has ended, so the sink is no longer being written.
        const std::vector<int> got = sink->data();
        ASSERT_EQ(got.size(), size_t(n));
        for (int i = 0; i < n; i++)
            ASSERT_EQ(got[i], i % 1000) << "item " << i;
        // No shared memory may be left behind under the child's process id.
        EXPECT_TRUE(sxtest::sysv_segments_of(pid).empty());
        EXPECT_TRUE(sxtest::shm_objects_of(pid).empty());
    }
}

// Runs the suite under each scheduler; sts() in the tests tells which one is in use.
SX_EACH_SCHEDULER(TopBlock);

} // namespace
