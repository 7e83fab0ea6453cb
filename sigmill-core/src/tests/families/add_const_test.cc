/*
 * Checks the add-constant blocks by direct calls of work() on plain vectors and by a whole graph
 * under two scheduler settings. The direct value tests share one helper, which supplies the
 * buffers and guards the end of the output. The graph test sends 500 complex items from source to
 * sink under several run limits and expects the same data each time. Results are compared exactly,
 * without a tolerance.
 */
#include <sx_add_const.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Calls work() once with one input and one output and returns the n items. The buffers travel as
// void pointers, so IN_T and OUT_T must match the block's item types, and `in` must hold at least
// n items.
template <typename B, typename IN_T, typename OUT_T>
std::vector<OUT_T> run_work(const B& block, const std::vector<IN_T>& in, int n)
{
    // The extra slot keeps 99 unless the block writes past item n - 1.
    std::vector<OUT_T> out(static_cast<size_t>(n) + 1, OUT_T(99));
    std::vector<const void*> in_items{in.data()};
    std::vector<void*> out_items{out.data()};
    EXPECT_EQ(block->work(n, in_items, out_items), n);
    EXPECT_EQ(out.back(), OUT_T(99)) << "written past the request";
    out.pop_back();
    return out;
}

TEST(AddConst, NamesAndItemSizes)
{
    auto cc = sx_make_add_const_cc(sx_complex(1, 1));
    EXPECT_EQ(cc->name(), "add_const_cc");
    EXPECT_EQ(cc->input_signature()->sizeof_stream_item(0), 8);
    EXPECT_EQ(cc->output_signature()->sizeof_stream_item(0), 8);
    auto sf = sx_make_add_const_sf(1);
    EXPECT_EQ(sf->name(), "add_const_sf");
    EXPECT_EQ(sf->input_signature()->sizeof_stream_item(0), 2);
    EXPECT_EQ(sf->output_signature()->sizeof_stream_item(0), 4);
}

TEST(AddConst, ComplexConstantIsAddedPartByPart)
{
    typedef sx_complex C;
    auto b = sx_make_add_const_cc(C(1, -1));
    EXPECT_EQ((run_work<decltype(b), C, C>(b, {C(2, 3), C(0, 0)}, 2)),
              (std::vector<C>{C(3, 2), C(1, -1)}));
}

TEST(AddConst, ShortsBecomeFloatsPlusTheConstant)
{
    auto half = sx_make_add_const_sf(0.5f);
    // The ends of the 16-bit range: -32768 + 0.5 = -32767.5 and 32767 + 0.5 = 32767.5, both exact
    // in a float.
    EXPECT_EQ((run_work<decltype(half), int16_t, float>(half, {-32768, 32767}, 2)),
              (std::vector<float>{-32767.5f, 32767.5f}));

    // k = 0: every 16-bit value comes out as itself.
    std::vector<int16_t> all;
    std::vector<float> same;
    // The counter is an int: an int16_t could never pass 32767 to end the loop.
    for (int v = -32768; v <= 32767; v++) {
        all.push_back(static_cast<int16_t>(v));
        same.push_back(static_cast<float>(v));
    }
    auto zero = sx_make_add_const_sf(0);
    EXPECT_EQ((run_work<decltype(zero), int16_t, float>(zero, all, 65536)), same);

    // One single-precision addition, rounded to nearest.
    auto tiny = sx_make_add_const_sf(0.1f);
    EXPECT_EQ((run_work<decltype(tiny), int16_t, float>(tiny, {3}, 1))[0], 3.0f + 0.1f);
}

TEST(AddConst, GroupingByEightIsInvisible)
{
    std::vector<int16_t> in;
    // 1 + 2 + ... + 17 = 153 items, just enough for the pieces below. The largest value is 152 *
    // 331 - 20000 = 30312, which still fits int16_t.
    for (int i = 0; i < 17 * 18 / 2; i++)
        in.push_back(static_cast<int16_t>(i * 331 - 20000));
    auto b = sx_make_add_const_sf(-1.75f);
    const std::vector<float> whole =
        run_work<decltype(b), int16_t, float>(b, in, static_cast<int>(in.size()));
    std::vector<float> pieces;
    size_t at = 0;
    // Piece lengths 1 to 17 fall below, on and above 8 and 16, and shift where each call starts in
    // the input.
    for (int n = 1; n <= 17; n++) {
        std::vector<int16_t> part(in.begin() + static_cast<std::ptrdiff_t>(at),
                                  in.begin() + static_cast<std::ptrdiff_t>(at + size_t(n)));
        for (float v : run_work<decltype(b), int16_t, float>(b, part, n))
            pieces.push_back(v);
        at += static_cast<size_t>(n);
    }
    EXPECT_EQ(pieces, whole);
    for (size_t i = 0; i < in.size(); i++)
        ASSERT_EQ(whole[i], static_cast<float>(in[i]) + -1.75f) << i;
}

TEST(AddConst, NoItemsWritesNothing)
{
    auto b = sx_make_add_const_cc(sx_complex(1, 2));
    EXPECT_EQ((run_work<decltype(b), sx_complex, sx_complex>(b, {sx_complex(5, 5)}, 0)),
              std::vector<sx_complex>{});
}

class AddConstGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    // Removed again so the setting does not reach later tests in this process.
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(AddConstGraph, ResultDoesNotDependOnCallSizes)
{
    std::vector<sx_complex> in, want;
    const sx_complex k(0.25f, -3.0f);
    for (int i = 0; i < 500; i++) {
        in.push_back(sx_complex(i * 0.5f, -i * 1.25f));
        want.push_back(sx_complex(in.back().real() + k.real(), in.back().imag() + k.imag()));
    }
    // A new graph for each limit gives an empty sink; 100000 exceeds the 500 items.
    for (int max_n : {1, 7, 100000}) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("add_const");
        auto src = sx_make_vector_source_c(in, false, 1);
        auto add = sx_make_add_const_cc(k);
        auto sink = sx_make_vector_sink_c(1);
        tb->connect(src, 0, add, 0);
        tb->connect(add, 0, sink, 0);
        tb->run(max_n);
        EXPECT_EQ(sink->data(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, AddConstGraph, ::testing::Values("STS", "TPB"));

} // namespace
