// What the graph's own threads see and may do: a block's work sees that its
// graph was asked to stop, a block that calls back into the application
// inside its work is stopped on time, and the top block refuses the calls
// that would wait for the very thread that makes them. The cases that hung
// or deadlocked run in a fresh process with a time limit (the test program
// runs itself with the probe below), so that a hang fails the test.

#include "child_process.h"
#include "sched_test_blocks.h"

#include <sx_bin_statistics_f.h>
#include <sx_feval.h>
#include <sx_msg_queue.h>
#include <sx_null_source.h>
#include <sx_top_block.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

using sxtest::eventually;
using sxtest::make_script;
using sxtest::script_block;
using sxtest::script_block_sptr;

namespace {

class BlockStopRequest : public sxtest::scheduler_test {};

// The work of the first call waits until the block sees the stop request,
// which only stop() from the test thread can bring.
TEST_P(BlockStopRequest, WorkSeesThatItsGraphWasAskedToStop)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> seen_before{true};
    std::atomic<bool> seen_after{false};
    script_block_sptr gate = make_script("gate", 1, 0);
    gate->work = [&](script_block& b, int, std::vector<int>& nin, std::vector<const void*>&,
                     std::vector<void*>&) {
        if (!entered) {
            seen_before = sx_block::stop_requested();
            entered = true;
            seen_after = eventually([] { return sx_block::stop_requested(); });
        }
        b.consume_each(nin[0]);
        return nin[0];
    };
    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(sx_make_null_source(4), 0, gate, 0);
    tb->start();
    ASSERT_TRUE(eventually([&] { return entered.load(); }));
    tb->stop();
    tb->wait();
    EXPECT_FALSE(seen_before);
    EXPECT_TRUE(seen_after);
    EXPECT_FALSE(sx_block::stop_requested()); // the test thread runs no graph
}

SX_EACH_SCHEDULER(BlockStopRequest);

// Retune callback that takes `ms` milliseconds on a sleep that no stop
// request cuts short, as a call into hardware or a script does.
class slow_tuner : public sx_feval_dd {
  public:
    explicit slow_tuner(int ms) : d_ms(ms) {}
    double eval(double) override
    {
        calls++;
        std::this_thread::sleep_for(std::chrono::milliseconds(d_ms));
        return 1e6;
    }
    std::atomic<int> calls{0};

  private:
    int d_ms;
};

// null source -> bin statistics (one bin, tune and dwell 1 vector: a retune
// every two vectors). Once a work call is retuning, stops and waits, and
// prints how long that took and how many retunes began.
void stop_probe(int ms)
{
    slow_tuner tuner(ms);
    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(sx_make_null_source(sizeof(float)), 0,
                sx_make_bin_statistics_f(1, sx_make_msg_queue(1), &tuner, 1, 1), 0);
    tb->start();
    while (tuner.calls < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int before = tuner.calls;
    const auto t0 = std::chrono::steady_clock::now();
    tb->stop();
    tb->wait();
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    std::printf("stopped after %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    std::printf("retunes begun after the stop request: %d\n", tuner.calls - before);
}

// A call of the top block made from one of its graph's threads, inside a
// block's work or inside a callback that the work makes. The first entry
// after arming makes it; every entry is counted.
struct own_call {
    std::string op;
    sx_top_block* tb = nullptr;
    // The only owner of the top block, for "release".
    sx_top_block_sptr owner;
    std::atomic<bool> armed{false};
    std::atomic<bool> made{false};
    std::string result; // written before `made` is set
    std::atomic<int> entries{0};

    void enter()
    {
        entries++;
        if (!armed || made)
            return;
        result = attempt();
        made = true;
    }

    std::string attempt()
    {
        try {
            if (op == "wait") {
                tb->wait();
            } else if (op == "stop_wait") {
                tb->stop();
                tb->wait();
            } else if (op == "run") {
                tb->run();
            } else if (op == "lock") {
                tb->lock();
            } else if (op == "unlock") {
                tb->unlock();
            } else if (op == "release") {
                owner.reset();
                return "released";
            }
            return "not refused";
        } catch (const std::runtime_error& e) {
            return std::string("refused: ") + e.what();
        } catch (const std::exception& e) {
            return std::string("other error: ") + e.what();
        } catch (...) {
            return "not a std::exception";
        }
    }
};

class calling_tuner : public sx_feval_dd {
  public:
    explicit calling_tuner(own_call& call) : d_call(call) {}
    double eval(double) override
    {
        d_call.enter();
        return 1e6;
    }

  private:
    own_call& d_call;
};

// Bin statistics that count their stop() calls.
class counted_bin_statistics : public sx_bin_statistics_f {
  public:
    explicit counted_bin_statistics(sx_feval_dd* tune)
        : sx_bin_statistics_f(1, sx_make_msg_queue(1), tune, 1, 1)
    {
    }
    bool stop() override
    {
        nstops++;
        return true;
    }
    std::atomic<int> nstops{0};
};

template <typename P> void wait_until(P pred)
{
    while (!pred())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// source -> sink, the call made in the sink's work ("work") or in the retune
// callback of a bin statistics sink ("callback"). Prints what the call
// gave, that the graph went on, and that it was then stopped and started
// again from this thread as usual.
void call_probe(const std::string& place, const std::string& op)
{
    own_call call;
    call.op = op;
    calling_tuner tuner(call);
    std::shared_ptr<counted_bin_statistics> stats;
    script_block_sptr gate;
    sx_block_sptr sink;
    if (place == "work") {
        gate = make_script("gate", 1, 0);
        gate->work = [&call](script_block& b, int, std::vector<int>& nin, std::vector<const void*>&,
                             std::vector<void*>&) {
            call.enter();
            b.consume_each(nin[0]);
            return nin[0];
        };
        sink = gate;
    } else {
        stats = std::make_shared<counted_bin_statistics>(&tuner);
        sink = stats;
    }
    auto sink_stops = [&] { return gate ? gate->nstops.load() : stats->nstops.load(); };

    sx_top_block_sptr tb = sx_make_top_block("top");
    tb->connect(make_script("src", 0, 1), 0, sink, 0);
    call.tb = tb.get();
    tb->start();
    if (op == "unlock")
        tb->lock();
    if (op == "release")
        call.owner = std::move(tb);
    call.armed = true;
    wait_until([&] { return call.made.load(); });
    std::printf("%s\n", call.result.c_str());

    if (op == "release") {
        wait_until([&] { return sink_stops() > 0; });
        std::printf("graph ended\n");
        // The threads are not joined: the process ends without running the
        // destructors of statics that they might still touch.
        std::fflush(stdout);
        _exit(0);
    }
    if (op != "stop_wait") {
        const int entries = call.entries;
        wait_until([&] { return call.entries > entries; });
        std::printf("went on\n");
    }
    if (op == "unlock")
        tb->unlock();
    tb->stop();
    tb->wait();
    std::printf("stopped\n");
    tb->start();
    tb->stop();
    tb->wait();
    std::printf("started again\n");
}

// Registered only in the child processes of the tests below:
// SX_GRAPH_THREAD_PROBE is "stop MS" or "call PLACE OP".
class graph_thread_probe : public ::testing::Test {
    void TestBody() override
    {
        const std::string what = std::getenv("SX_GRAPH_THREAD_PROBE");
        char a[32], b[32];
        int ms = 0;
        if (std::sscanf(what.c_str(), "stop %d", &ms) == 1)
            stop_probe(ms);
        else if (std::sscanf(what.c_str(), "call %31s %31s", a, b) == 2)
            call_probe(a, b);
        else
            FAIL() << "unknown probe " << what;
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_GRAPH_THREAD_PROBE"))
        return false;
    ::testing::RegisterTest("GraphThreadProbe", "Runs", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new graph_thread_probe; });
    return true;
}();

sxtest::child_result run_probe(const std::string& scheduler, const std::string& what)
{
    sxtest::child_options options;
    options.timeout_seconds = 60;
    return sxtest::run_child({sxtest::self_path(), "--gtest_filter=GraphThreadProbe.Runs"},
                             {{"SX_GRAPH_THREAD_PROBE", what}, {"SX_SCHEDULER", scheduler}}, {},
                             options);
}

// Scheduler, and the time a retune takes in milliseconds.
class CallbackInWork : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

// Once stop() is called, no further retune begins and the work call
// returns, so that stop() and wait() take at most the running retune's time
// and a little (here: one second) more.
TEST_P(CallbackInWork, StopEndsTheGraphWithinTheRunningCallback)
{
    const std::string scheduler = std::get<0>(GetParam());
    const int ms = std::get<1>(GetParam());
    sxtest::child_result r = run_probe(scheduler, "stop " + std::to_string(ms));
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    long long elapsed = -1;
    int begun = -1;
    const size_t at = r.out.find("stopped after ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at,
                          "stopped after %lld ms\nretunes begun after the stop request: %d",
                          &elapsed, &begun),
              2)
        << r.out;
    EXPECT_LE(elapsed, ms + 1000);
    // A retune that had passed its check when stop() came may still begin.
    EXPECT_LE(begun, 1);
    EXPECT_EQ(r.err.find("thread["), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, CallbackInWork,
                         ::testing::Combine(::testing::Values("TPB", "STS"),
                                            ::testing::Values(10, 30, 2000)),
                         [](const ::testing::TestParamInfo<CallbackInWork::ParamType>& info) {
                             return std::get<0>(info.param) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "ms";
                         });

// Scheduler, where the call is made ("work" or "callback"), and the call.
class OwnThreadCall
    : public ::testing::TestWithParam<std::tuple<std::string, std::string, std::string>> {};

std::string refusal(const std::string& call)
{
    return "refused: top_block::" + call + ": called from one of the graph's own threads\n";
}

TEST_P(OwnThreadCall, IsRefusedOrDoneWithoutWaitingAndTheGraphGoesOn)
{
    const std::string scheduler = std::get<0>(GetParam());
    const std::string place = std::get<1>(GetParam());
    const std::string op = std::get<2>(GetParam());
    sxtest::child_result r = run_probe(scheduler, "call " + place + " " + op);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::string stopped_and_restarted = "stopped\nstarted again\n";
    std::string expected;
    if (op == "release")
        // The last owner let go on the graph's thread: the graph is stopped
        // and its threads end, without a join there.
        expected = "released\ngraph ended\n";
    else if (op == "stop_wait")
        expected = refusal("wait") + stopped_and_restarted;
    else
        expected = refusal(op) + "went on\n" + stopped_and_restarted;
    EXPECT_NE(r.out.find(expected), std::string::npos) << "expected:\n" << expected << r.out;
    EXPECT_EQ(r.err.find("thread["), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Schedulers, OwnThreadCall,
    ::testing::Combine(::testing::Values("TPB", "STS"), ::testing::Values("work", "callback"),
                       ::testing::Values("wait", "stop_wait", "run", "lock", "unlock", "release")),
    [](const ::testing::TestParamInfo<OwnThreadCall::ParamType>& info) {
        return std::get<0>(info.param) + "_" + std::get<1>(info.param) + "_" +
               std::get<2>(info.param);
    });

} // namespace
