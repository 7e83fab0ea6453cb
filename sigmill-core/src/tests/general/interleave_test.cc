/*
 * Tests the pair of blocks that merge N streams into one, item by item, and split them again. The
 * first tests call check_topology, forecast and work directly, with no scheduler; check_topology
 * must come first there, since it tells a block its stream count. The parameterized test then
 * joins both blocks in a real graph and compares the merged stream and the recovered streams with
 * the input, under two schedulers and several call sizes.
 */
#include <sx_deinterleave.h>
#include <sx_interleave.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

TEST(Interleave, RatioIsOneUntilValidationSetsTheStreamCount)
{
    auto il = sx_make_interleave(sizeof(float));
    EXPECT_EQ(il->name(), "interleave");
    EXPECT_EQ(il->relative_rate(), 1.0);
    EXPECT_EQ(il->output_multiple(), 1);
    // Validation is where the block learns its stream count; until then it can only report a ratio
    // of 1.
    EXPECT_TRUE(il->check_topology(4, 1));
    EXPECT_EQ(il->relative_rate(), 4.0);
    EXPECT_EQ(il->output_multiple(), 4);
    EXPECT_EQ(il->interpolation(), 4u);
    std::vector<int> required(4);
    il->forecast(12, required);
    // 12 output items drawn evenly from 4 inputs need 12 / 4 = 3 items of each.
    EXPECT_EQ(required, std::vector<int>(4, 3));
    // A later validation with another count sets it again.
    EXPECT_TRUE(il->check_topology(2, 1));
    EXPECT_EQ(il->relative_rate(), 2.0);

    auto de = sx_make_deinterleave(sizeof(float));
    EXPECT_EQ(de->name(), "deinterleave");
    EXPECT_EQ(de->relative_rate(), 1.0);
    EXPECT_TRUE(de->check_topology(1, 4));
    EXPECT_EQ(de->relative_rate(), 0.25);
    // The split makes one item per output from 4 inputs, so unlike the merge it needs no multiple
    // on its output side.
    EXPECT_EQ(de->output_multiple(), 1);
    EXPECT_EQ(de->decimation(), 4u);
}

TEST(Interleave, TakesOneItemOfEachInputInTurn)
{
    auto il = sx_make_interleave(sizeof(int));
    ASSERT_TRUE(il->check_topology(2, 1));
    std::vector<int> a{1, 2, 3}, b{-1, -2, -3}, out(6);
    std::vector<const void*> in{a.data(), b.data()};
    std::vector<void*> o{out.data()};
    EXPECT_EQ(il->work(6, in, o), 6);
    EXPECT_EQ(out, (std::vector<int>{1, -1, 2, -2, 3, -3}));

    // One input: a copy.
    auto one = sx_make_interleave(sizeof(int));
    ASSERT_TRUE(one->check_topology(1, 1));
    std::vector<const void*> in1{a.data()};
    std::vector<int> out1(3);
    std::vector<void*> o1{out1.data()};
    EXPECT_EQ(one->work(3, in1, o1), 3);
    EXPECT_EQ(out1, a);
}

TEST(Interleave, CallOfPartPassesWritesWholePassesOnly)
{
    auto il = sx_make_interleave(sizeof(int));
    ASSERT_TRUE(il->check_topology(2, 1));
    std::vector<int> a{1, 2, 3}, b{-1, -2, -3}, out(6, 0);
    std::vector<const void*> in{a.data(), b.data()};
    std::vector<void*> o{out.data()};
    // Room for 5 items holds two whole passes over 2 inputs, so 4 are written and the last two
    // slots keep their initial 0. A partial pass would make the next call start on the wrong
    // stream.
    EXPECT_EQ(il->work(5, in, o), 4);
    EXPECT_EQ(out, (std::vector<int>{1, -1, 2, -2, 0, 0}));
}

TEST(Interleave, DeinterleaveDealsItemsOutInTurn)
{
    auto de = sx_make_deinterleave(sizeof(int));
    ASSERT_TRUE(de->check_topology(1, 3));
    std::vector<int> x{0, 1, 2, 3, 4, 5, 6, 7, 8}, o0(3), o1(3), o2(3);
    std::vector<const void*> in{x.data()};
    std::vector<void*> o{o0.data(), o1.data(), o2.data()};
    // The count is per output stream: 3 items on each of 3 outputs use up all 9 input items.
    EXPECT_EQ(de->work(3, in, o), 3);
    EXPECT_EQ(o0, (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(o1, (std::vector<int>{1, 4, 7}));
    EXPECT_EQ(o2, (std::vector<int>{2, 5, 8}));
}

class InterleaveGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable is set before the test body builds its graph and removed afterwards, so the
    // choice does not carry over into other tests.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// 1 is below the interleaver's output multiple for N above 1, 7 is no multiple of 2, 3 or 5, and
// 100000 exceeds the longest merged stream of 5 * 240 = 1200 items.
const int kCallSizes[] = {1, 7, 100000};

TEST_P(InterleaveGraph, RoundTripDoesNotDependOnCallSizes)
{
    for (int N : {1, 2, 3, 5}) {
        const int n = 240;
        std::vector<std::vector<sx_complex>> in(N);
        std::vector<sx_complex> merged;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < N; j++) {
                // The real part holds the position and the imaginary part the stream, so a swapped
                // stream or a shifted item changes the data.
                in[j].push_back(sx_complex(float(i), float(-j)));
                merged.push_back(in[j].back());
            }
        for (int max_n : kCallSizes) {
            SCOPED_TRACE(testing::Message() << "N " << N << " max " << max_n);
            sx_top_block_sptr tb = sx_make_top_block("interleave");
            auto il = sx_make_interleave(sizeof(sx_complex));
            auto de = sx_make_deinterleave(sizeof(sx_complex));
            auto mid = sx_make_vector_sink_c(1);
            std::vector<sx_vector_sink_c_sptr> sinks;
            for (int j = 0; j < N; j++) {
                tb->connect(sx_make_vector_source_c(in[j], false, 1), 0, il, j);
                sinks.push_back(sx_make_vector_sink_c(1));
                tb->connect(de, j, sinks[j], 0);
            }
            tb->connect(il, 0, de, 0);
            // Tapping the merged stream as well catches a wrong order that the deinterleaver would
            // undo, which the round trip alone would miss.
            tb->connect(il, 0, mid, 0);
            tb->run(max_n);
            EXPECT_EQ(mid->data(), merged);
            for (int j = 0; j < N; j++)
                EXPECT_EQ(sinks[j]->data(), in[j]) << "stream " << j;
            // Nothing here calls check_topology directly, so these ratios show that running the
            // graph set the stream counts.
            EXPECT_EQ(il->relative_rate(), double(N));
            EXPECT_EQ(de->relative_rate(), 1.0 / N);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, InterleaveGraph, ::testing::Values("STS", "TPB"));

} // namespace
