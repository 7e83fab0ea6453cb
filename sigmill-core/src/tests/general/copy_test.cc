// A copy switched on and off from another thread while a count passes
// through it: every work call either copies what it consumes or drops it,
// so what comes out is an increasing subsequence of the count, under both
// schedulers and however the calls are split.

#include <sx_copy.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct toggle_case {
    int max_noutput_items;
    int nitems;
};

// Calls of one item cost a scheduler round each: they get a shorter count.
const toggle_case toggle_cases[] = {{1, 100000}, {7, 1000000}, {100000, 4000000}};

class CopySwitchedWhileRunning : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(CopySwitchedWhileRunning, PassesAnIncreasingSubsequenceOfItsInput)
{
    for (const toggle_case& c : toggle_cases) {
        SCOPED_TRACE("max_noutput_items " + std::to_string(c.max_noutput_items));
        std::vector<int> count(size_t(c.nitems));
        for (int i = 0; i < c.nitems; i++)
            count[size_t(i)] = i + 1;

        sx_top_block_sptr tb = sx_make_top_block("copy_toggle");
        sx_copy_sptr copy = sx_make_copy(sizeof(int));
        sx_vector_sink_i_sptr sink = sx_make_vector_sink_i(1);
        tb->connect(sx_make_vector_source_i(count, false, 1), 0, copy, 0);
        tb->connect(copy, 0, sink, 0);

        std::atomic<bool> finished{false};
        std::atomic<long> toggles{0};
        std::thread toggler([&] {
            bool on = true;
            while (!finished.load()) {
                on = !on;
                copy->set_enabled(on);
                toggles++;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        tb->run(c.max_noutput_items);
        finished = true;
        toggler.join();

        const std::vector<int> out = sink->data();
        ASSERT_LE(out.size(), count.size());
        int previous = 0;
        size_t bad = 0;
        for (size_t i = 0; i < out.size(); i++) {
            // Every item of the count lies in [1, nitems] and comes at most
            // once, after the ones before it.
            if (out[i] <= previous || out[i] > c.nitems) {
                if (bad++ == 0)
                    ADD_FAILURE() << "item " << i << " is " << out[i] << " after " << previous;
            } else {
                previous = out[i];
            }
        }
        EXPECT_EQ(bad, 0u) << "of " << out.size() << " items, " << toggles.load() << " toggles";
        EXPECT_GT(toggles.load(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, CopySwitchedWhileRunning, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(Copy, DisabledCopyConsumesEverythingAndProducesNothing)
{
    std::vector<int> count(5000);
    for (size_t i = 0; i < count.size(); i++)
        count[i] = int(i);
    sx_top_block_sptr tb = sx_make_top_block("copy_off");
    sx_copy_sptr copy = sx_make_copy(sizeof(int));
    copy->set_enabled(false);
    EXPECT_FALSE(copy->enabled());
    sx_vector_sink_i_sptr sink = sx_make_vector_sink_i(1);
    tb->connect(sx_make_vector_source_i(count, false, 1), 0, copy, 0);
    tb->connect(copy, 0, sink, 0);
    tb->run();
    EXPECT_TRUE(sink->data().empty());
    EXPECT_EQ(copy->nitems_read(0), count.size());
}

} // namespace
