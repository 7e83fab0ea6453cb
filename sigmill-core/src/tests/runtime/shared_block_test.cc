// A block runs in one top block at a time: a second top block that would
// start it while the first runs is refused, and the first graph goes on
// untouched. Each case runs in a fresh process with a time limit (the test
// program runs itself with the probe below), since a graph that lost its
// block would never end.

#include "child_process.h"
#include "sched_test_blocks.h"

#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int NITEMS = 100000;

// Runs a first graph, vector source -> gate -> vector sink, whose gate
// holds its first work call until it is opened; while it is held, starts a
// second top block, null source -> gate -> null sink. Prints the ids, what
// the second start said, whether the first graph then delivered every item
// in order, and whether the second starts once the first was waited for.
// Registered only in the child processes of the test below.
class shared_block_probe : public ::testing::Test {
    void TestBody() override
    {
        std::vector<int> data(NITEMS);
        for (int i = 0; i < NITEMS; i++)
            data[i] = i * 3 + 1;

        std::atomic<bool> entered{false};
        std::atomic<bool> open{false};
        sxtest::script_block_sptr gate = sxtest::make_script("gate", 1, 1);
        gate->work = [&](sxtest::script_block& b, int n, std::vector<int>& nin,
                         std::vector<const void*>& in, std::vector<void*>& out) {
            entered = true;
            while (!open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            int k = std::min(n, nin[0]);
            std::memcpy(out[0], in[0], size_t(k) * 4);
            b.consume_each(k);
            return k;
        };

        sx_top_block_sptr first = sx_make_top_block("first");
        auto sink = sx_make_vector_sink_i(1);
        first->connect(sx_make_vector_source_i(data, false, 1), 0, gate, 0);
        first->connect(gate, 0, sink, 0);

        sx_top_block_sptr second = sx_make_top_block("second");
        second->connect(sx_make_null_source(4), 0, gate, 0);
        second->connect(gate, 0, sx_make_null_sink(4), 0);

        std::printf("ids %ld %ld\n", gate->unique_id(), first->unique_id());
        first->start();
        while (!entered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        try {
            second->start();
            std::printf("second started\n");
        } catch (const std::runtime_error& e) {
            std::printf("refused: %s\n", e.what());
        }
        open = true;
        first->wait();
        std::printf("first delivered %s\n", sink->data() == data ? "all" : "not all");

        second->start();
        second->stop();
        second->wait();
        std::printf("second ran after the first\n");
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_SHARED_PROBE"))
        return false;
    ::testing::RegisterTest("SharedBlockProbe", "RunsTwoGraphs", nullptr, nullptr, __FILE__,
                            __LINE__, []() -> ::testing::Test* { return new shared_block_probe; });
    return true;
}();

class SharedBlock : public ::testing::TestWithParam<const char*> {};

TEST_P(SharedBlock, SecondTopBlockIsRefusedWhileTheFirstRunsIt)
{
    sxtest::child_options options;
    options.timeout_seconds = 60;
    sxtest::child_result r =
        sxtest::run_child({sxtest::self_path(), "--gtest_filter=SharedBlockProbe.RunsTwoGraphs"},
                          {{"SX_SHARED_PROBE", "1"}, {"SX_SCHEDULER", GetParam()}}, {}, options);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;

    long gate_id = -1, first_id = -1;
    const size_t at = r.out.find("ids ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "ids %ld %ld", &gate_id, &first_id), 2);
    const std::string expected = "refused: top_block::start: block gate(" +
                                 std::to_string(gate_id) + ") already in use by top block first(" +
                                 std::to_string(first_id) +
                                 ")\n"
                                 "first delivered all\n"
                                 "second ran after the first\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, SharedBlock, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
