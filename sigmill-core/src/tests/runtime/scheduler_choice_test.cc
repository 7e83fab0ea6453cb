// The scheduler choice through SX_SCHEDULER, each case in a fresh process:
// the test program runs itself with the probe below enabled.

#include "child_process.h"
#include "sched_test_blocks.h"

#include <sx_buffer.h>
#include <sx_null_source.h>
#include <sx_top_block.h>

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void run_probe_graph()
{
    sx_top_block_sptr tb = sx_make_top_block("top");
    sxtest::script_block_sptr sink = sxtest::make_script("probe_sink", 1, 0);
    sink->work = sxtest::throwing_work("probe");
    tb->connect(sx_make_null_source(4), 0, sink, 0);
    tb->run();
}

// Runs two graphs, each ending with a block that raises, so that the
// reports on the standard error stream name the scheduler's threads. With
// SX_CHOICE_PROBE "threads" both start at once from two threads; otherwise
// one after the other, with SX_SCHEDULER changed to SX_CHOICE_PROBE_THEN
// (when set) before the second. It is registered only in the child
// processes of the tests below (SX_CHOICE_PROBE set), so it is never listed
// as a test of its own.
class choice_probe : public ::testing::Test {
    void TestBody() override
    {
        const std::string mode = std::getenv("SX_CHOICE_PROBE");
        if (mode == "threads") {
            // The buffer layer's first use (it caches the page size) is not
            // what is tested here; it is done before the threads race.
            sx_make_buffer(1, 4, sx_block_sptr());
            boost::thread a(run_probe_graph);
            boost::thread b(run_probe_graph);
            a.join();
            b.join();
            return;
        }
        run_probe_graph();
        if (std::getenv("SX_CHOICE_PROBE_THEN"))
            setenv("SX_SCHEDULER", std::getenv("SX_CHOICE_PROBE_THEN"), 1);
        run_probe_graph();
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_CHOICE_PROBE"))
        return false;
    ::testing::RegisterTest("SchedulerChoiceProbe", "RunsTwoGraphs", nullptr, nullptr, __FILE__,
                            __LINE__, []() -> ::testing::Test* { return new choice_probe; });
    return true;
}();

struct choice_case {
    const char* name;
    const char* value; // null: unset
    const char* then;  // value set before the second graph, or null
    const char* kind;  // "TPB" or "STS"
    bool warns;
    bool two_threads; // both graphs started at once from two threads
};

void PrintTo(const choice_case& c, std::ostream* os)
{
    *os << c.name;
}

// The report of one graph's raising block under the scheduler kind.
std::string report_of(const std::string& kind)
{
    return kind == "STS" ? "thread[single-threaded-scheduler]: probe\n" : "]: probe\n";
}

size_t count_of(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

class SchedulerChoice : public ::testing::TestWithParam<choice_case> {};

TEST_P(SchedulerChoice, IsReadOnceAndWarnsOnceForAnInvalidValue)
{
    const choice_case& c = GetParam();
    std::map<std::string, std::string> env = {{"SX_CHOICE_PROBE", c.two_threads ? "threads" : "1"}};
    std::vector<std::string> unset = {"SX_CHOICE_PROBE_THEN"};
    if (c.value)
        env["SX_SCHEDULER"] = c.value;
    else
        unset.push_back("SX_SCHEDULER");
    if (c.then)
        env["SX_CHOICE_PROBE_THEN"] = c.then;

    sxtest::child_result r =
        sxtest::run_child({sxtest::self_path(), "--gtest_filter=SchedulerChoiceProbe.RunsTwoGraphs",
                           "--gtest_also_run_disabled_tests"},
                          env, unset);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    std::string err = r.err;
    if (c.warns) {
        std::string warning =
            std::string("warning: Invalid SX_SCHEDULER environment variable value \"") + c.value +
            "\".  Using \"TPB\"\n";
        ASSERT_EQ(err.compare(0, warning.size(), warning), 0) << err;
        err = err.substr(warning.size());
    }
    EXPECT_EQ(count_of(err, "warning:"), 0u) << err;
    EXPECT_EQ(count_of(err, "thread["), 2u) << err;
    EXPECT_EQ(count_of(err, report_of(c.kind)), 2u) << err;
    if (std::string(c.kind) == "TPB") {
        EXPECT_EQ(count_of(err, "thread[thread-per-block["), 2u) << err;
    }
}

const choice_case choice_cases[] = {
    {"Unset", nullptr, nullptr, "TPB", false, false},
    {"Tpb", "TPB", nullptr, "TPB", false, false},
    {"Sts", "STS", nullptr, "STS", false, false},
    {"LowerCaseSts", "sts", nullptr, "TPB", true, false},
    {"LowerCaseTpb", "tpb", nullptr, "TPB", true, false},
    {"Empty", "", nullptr, "TPB", true, false},
    {"TrailingSpace", "STS ", nullptr, "TPB", true, false},
    {"ChangedAfterTheFirstStart", "STS", "TPB", "STS", false, false},
    {"InvalidThenValid", "bogus", "STS", "TPB", true, false},
    {"FirstChoiceFromTwoThreadsWarnsOnce", "bogus", nullptr, "TPB", true, true},
    {"FirstChoiceFromTwoThreadsAgrees", "STS", nullptr, "STS", false, true},
};

INSTANTIATE_TEST_SUITE_P(Values, SchedulerChoice, ::testing::ValuesIn(choice_cases),
                         [](const ::testing::TestParamInfo<choice_case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
