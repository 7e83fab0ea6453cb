/*
 * Tests the block that writes each input item a fixed number of times in a row. Direct work()
 * calls on small buffers check the values, the returned count and the space past the last group,
 * and further tests cover the rates the block reports and the counts it refuses. The parameterised
 * graph test runs source, block and sink under each scheduler with several caps on the call size,
 * to show that the way a stream is split into calls does not change it.
 */
#include <sx_repeat.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(Repeat, WritesEachItemCountTimesInARow)
{
    struct Case {
        const char* what;
        int count;
        std::vector<int32_t> in;
        int noutput_items;
        std::vector<int32_t> out; // its size is the result
    } cases[] = {
        {"count 3", 3, {7, 8}, 6, {7, 7, 7, 8, 8, 8}},
        {"count 1 copies", 1, {4, 5, 6}, 3, {4, 5, 6}},
        {"count 2 of one item", 2, {-9}, 2, {-9, -9}},
        // Only whole groups are written and reported.
        {"call size not a multiple", 3, {1, 2, 3}, 7, {1, 1, 1, 2, 2, 2}},
        {"call size below the count", 4, {1}, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sx_repeat_sptr r = sx_make_repeat(sizeof(int32_t), c.count);
        // One cell more than the call asks for, all filled with a marker. With count 3 and call
        // size 7, six of the eight cells are written and two must keep 12345.
        std::vector<int32_t> out(size_t(c.noutput_items) + 1, 12345);
        std::vector<const void*> in_items{c.in.data()};
        std::vector<void*> out_items{out.data()};
        EXPECT_EQ(r->work(c.noutput_items, in_items, out_items), static_cast<int>(c.out.size()));
        std::vector<int32_t> want = c.out;
        want.resize(out.size(), 12345); // nothing written past the groups
        EXPECT_EQ(out, want);
    }
}

TEST(Repeat, ItemsOfAnySizeAreCopiedWhole)
{
    // Three-byte items, each repeated twice.
    sx_repeat_sptr r = sx_make_repeat(3, 2);
    const std::string in = "abcxyz";
    std::string out(12, '.');
    std::vector<const void*> in_items{in.data()};
    std::vector<void*> out_items{&out[0]};
    // Four output items are two groups of two, so two input items, six bytes, become twelve.
    EXPECT_EQ(r->work(4, in_items, out_items), 4);
    EXPECT_EQ(out, "abcabcxyzxyz");
}

TEST(Repeat, RateAndMultipleAreTheCount)
{
    sx_repeat_sptr r = sx_make_repeat(4, 3);
    // The name the block reports differs from its type name.
    EXPECT_EQ(r->name(), "extend");
    EXPECT_EQ(r->relative_rate(), 3.0);
    EXPECT_EQ(r->output_multiple(), 3);
    EXPECT_TRUE(r->output_multiple_set());
    EXPECT_EQ(r->interpolation(), 3u);
    std::vector<int> required(1);
    // Twelve outputs at three per input need four input items.
    r->forecast(12, required);
    EXPECT_EQ(required[0], 4);
}

TEST(Repeat, CountBelowOneIsRefused)
{
    for (int count : {0, -1, -1000}) {
        SCOPED_TRACE(count);
        try {
            sx_make_repeat(4, count);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            // The text names the base class setter: the count is handed on as the output multiple
            // and refused there.
            EXPECT_STREQ(e.what(), "sx_block::set_output_multiple");
        }
    }
}

// Graph runs, each test process under one scheduler.
class RepeatGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Caps of 1 and 7 are not multiples of the count 3: the stream must still
// come out whole.
TEST_P(RepeatGraph, EveryItemComesOutCountTimesWhateverTheCallSizes)
{
    std::vector<int> in(2000);
    // The values are distinct, so an item lost, doubled or moved at a call boundary shows up.
    std::iota(in.begin(), in.end(), 1);
    std::vector<int> want;
    for (int v : in)
        want.insert(want.end(), 3, v);
    // The last cap exceeds the 6000 output items, so it sets no real limit.
    for (int max_n : {1, 7, 100000}) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("repeat");
        sx_vector_source_i_sptr src = sx_make_vector_source_i(in, false, 1);
        sx_repeat_sptr rep = sx_make_repeat(sizeof(int), 3);
        sx_vector_sink_i_sptr sink = sx_make_vector_sink_i(1);
        tb->connect(src, 0, rep, 0);
        tb->connect(rep, 0, sink, 0);
        tb->run(max_n);
        EXPECT_EQ(sink->data(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, RepeatGraph, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The scheduler name becomes the suffix of the test name, which may
                             // hold only letters, digits and underscores.
                             return std::string(info.param);
                         });

} // namespace
