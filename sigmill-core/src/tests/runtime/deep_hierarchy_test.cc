// Hierarchies nested far deeper than a thread's stack could follow level by
// level are built, flattened, run and destroyed on a thread with a 1 MiB
// stack. Each case runs in a fresh process with a time limit (the test
// program runs itself with the probe below), since a walk that recurses per
// level ends the process.

#include "child_process.h"

#include <sx_copy.h>
#include <sx_hier_block2.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <pthread.h>

namespace {

const int NLEVELS = 10000;
const size_t STACK_BYTES = 1 << 20;

// Top block: vector source -> H0 -> vector sink, where each Hk feeds its
// input to H(k+1) and takes its output from it, and the innermost level
// holds a copy. Prints "items ok" when the count came through whole, then
// "destroyed" once the hierarchy is gone.
void* run_deep_hierarchy(void*)
{
    try {
        std::vector<int> count(1000);
        for (size_t i = 0; i < count.size(); i++)
            count[i] = int(i) * 7 + 3;
        auto sink = sx_make_vector_sink_i(1);
        {
            sx_basic_block_sptr inner = sx_make_copy(sizeof(int));
            for (int k = NLEVELS - 1; k >= 0; k--) {
                sx_hier_block2_sptr h =
                    sx_make_hier_block2("level" + std::to_string(k), sx_make_io_signature(1, 1, 4),
                                        sx_make_io_signature(1, 1, 4));
                h->connect(h->self(), 0, inner, 0);
                h->connect(inner, 0, h->self(), 0);
                inner = h;
            }
            sx_top_block_sptr tb = sx_make_top_block("deep");
            tb->connect(sx_make_vector_source_i(count, false, 1), 0, inner, 0);
            tb->connect(inner, 0, sink, 0);
            inner.reset();
            tb->run();
            std::printf("items %s\n", sink->data() == count ? "ok" : "wrong");
            std::fflush(stdout);
        }
        std::printf("destroyed\n");
    } catch (const std::exception& e) {
        std::printf("exception: %s\n", e.what());
    }
    std::fflush(stdout);
    return nullptr;
}

class deep_hierarchy_probe : public ::testing::Test {
    void TestBody() override
    {
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, STACK_BYTES), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(&thread, &attr, run_deep_hierarchy, nullptr), 0);
        pthread_join(thread, nullptr);
        pthread_attr_destroy(&attr);
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_DEEP_HIERARCHY_PROBE"))
        return false;
    ::testing::RegisterTest("DeepHierarchyProbe", "RunsOnASmallStack", nullptr, nullptr, __FILE__,
                            __LINE__,
                            []() -> ::testing::Test* { return new deep_hierarchy_probe; });
    return true;
}();

class DeepHierarchy : public ::testing::TestWithParam<const char*> {};

TEST_P(DeepHierarchy, TenThousandLevelsRunOnAOneMebibyteStack)
{
    sxtest::child_options options;
    options.timeout_seconds = 120;
    sxtest::child_result r = sxtest::run_child(
        {sxtest::self_path(), "--gtest_filter=DeepHierarchyProbe.RunsOnASmallStack"},
        {{"SX_DEEP_HIERARCHY_PROBE", "1"}, {"SX_SCHEDULER", GetParam()}}, {}, options);
    ASSERT_FALSE(r.timed_out) << r.out;
    EXPECT_EQ(r.signal, 0) << r.out << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("items ok\ndestroyed\n"), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, DeepHierarchy, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
