/*
 * Exercises the blocks that add a constant vector to, or multiply it into, stream items of
 * complex, float, 32-bit and 16-bit values. The arithmetic tests call work directly through
 * run_work, so a single call sees the whole input and no scheduler takes part. The parameterised
 * test at the end pushes one stream through a real graph under two schedulers and with several
 * call caps. Expected values are literals or are computed in the test with the same wrapping or
 * rounding that the block has to show.
 */
#include <sx_const_vector_op.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Runs work once over `in` (whole vectors of k.size() elements) and returns
// what it wrote; the element past the request must stay untouched.
template <typename B, typename T>
std::vector<T> run_work(const B& block, const std::vector<T>& in, size_t vlen)
{
    // The division drops a remainder, so the input length has to be a multiple of vlen: 4 floats
    // with vlen 2 give n = 2, while a fifth float would leave a 99 in the returned vector.
    const int n = static_cast<int>(in.size() / vlen);
    // The extra last slot is a guard. It holds 99 like the rest, is compared after the call and is
    // then popped, so callers get as many values as they passed in.
    std::vector<T> out(in.size() + 1, T(99));
    std::vector<const void*> in_items{in.data()};
    std::vector<void*> out_items{out.data()};
    EXPECT_EQ(block->work(n, in_items, out_items), n);
    EXPECT_EQ(out.back(), T(99)) << "written past the request";
    out.pop_back();
    return out;
}

TEST(ConstVectorOps, NamesAndItemSizes)
{
    struct Case {
        sx_block_sptr block;
        const char* name;
        // Bytes per stream item, which is the constant's length times the value size: three
        // complex values of 8 bytes give 24, three shorts give 6.
        int item_size;
    } cases[] = {
        {sx_make_add_const_vcc({1, 2, 3}), "add_const_vcc", 24},
        {sx_make_add_const_vff({1, 2}), "add_const_vff", 8},
        {sx_make_add_const_vii({1}), "add_const_vii", 4},
        {sx_make_add_const_vss({1, 2, 3}), "add_const_vss", 6},
        {sx_make_multiply_const_vcc({1}), "multiply_const_vcc", 8},
        {sx_make_multiply_const_vff({2, 3}), "multiply_const_vff", 8},
        {sx_make_multiply_const_vii({1, 2}), "multiply_const_vii", 8},
        {sx_make_multiply_const_vss({1}), "multiply_const_vss", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.block->name(), c.name);
        EXPECT_EQ(c.block->input_signature()->sizeof_stream_item(0), c.item_size);
        EXPECT_EQ(c.block->output_signature()->sizeof_stream_item(0), c.item_size);
        EXPECT_EQ(c.block->input_signature()->max_stream_count(), 1);
        EXPECT_EQ(c.block->relative_rate(), 1.0);
        // A history of 1 means that an output item depends on no earlier input item.
        EXPECT_EQ(c.block->history(), 1u);
    }
}

TEST(ConstVectorOps, FloatElementsMeetTheirConstant)
{
    // Two items of two floats: {1*2, 1*3} and {4*2, 5*3}. The constant starts over at each item.
    EXPECT_EQ(run_work(sx_make_multiply_const_vff({2, 3}), std::vector<float>{1, 1, 4, 5}, 2),
              (std::vector<float>{2, 3, 8, 15}));
    EXPECT_EQ(run_work(sx_make_add_const_vff({0.5f}), std::vector<float>{1.25f}, 1),
              (std::vector<float>{1.75f}));
    // One single-precision operation: 0.1f * 3 rounds in float, not double.
    const float p = 0.1f * 3.0f, s = 0.1f + 0.2f;
    EXPECT_EQ(run_work(sx_make_multiply_const_vff({3}), std::vector<float>{0.1f}, 1)[0], p);
    EXPECT_EQ(run_work(sx_make_add_const_vff({0.2f}), std::vector<float>{0.1f}, 1)[0], s);
}

TEST(ConstVectorOps, IntegerResultsWrap)
{
    // 30000 + 10000 = 40000, which is 40000 - 65536 = -25536 in 16 bits.
    EXPECT_EQ(run_work(sx_make_add_const_vss({10000}), std::vector<int16_t>{30000}, 1),
              (std::vector<int16_t>{-25536}));
    EXPECT_EQ(run_work(sx_make_add_const_vss({-1}), std::vector<int16_t>{-32768}, 1),
              (std::vector<int16_t>{32767}));
    EXPECT_EQ(run_work(sx_make_multiply_const_vss({2}), std::vector<int16_t>{20000}, 1),
              (std::vector<int16_t>{-25536}));
    // The product is 2^30, whose low 16 bits are zero. It shows that the low bits are kept and the
    // result is not clamped to 32767.
    EXPECT_EQ(run_work(sx_make_multiply_const_vss({-32768}), std::vector<int16_t>{-32768}, 1),
              (std::vector<int16_t>{0}));
    // 65536 * 65536 = 2^32 leaves 0 in 32 bits, while -1 * 65536 fits as it is.
    EXPECT_EQ(run_work(sx_make_multiply_const_vii({65536}), std::vector<int32_t>{65536, -1}, 1),
              (std::vector<int32_t>{0, -65536}));
    EXPECT_EQ(run_work(sx_make_add_const_vii({1}), std::vector<int32_t>{2147483647}, 1),
              (std::vector<int32_t>{-2147483647 - 1}));
    // Negating the smallest int gives 2^31, which wraps back to the same value.
    EXPECT_EQ(run_work(sx_make_multiply_const_vii({-1}), std::vector<int32_t>{-2147483647 - 1}, 1),
              (std::vector<int32_t>{-2147483647 - 1}));
    // Element j of every vector meets element j of the constant.
    EXPECT_EQ(
        run_work(sx_make_add_const_vii({1, 10, 100}), std::vector<int32_t>{0, 0, 0, 5, 6, 7}, 3),
        (std::vector<int32_t>{1, 10, 100, 6, 16, 107}));
}

TEST(ConstVectorOps, ComplexSumsAndProducts)
{
    typedef sx_complex C;
    EXPECT_EQ(
        run_work(sx_make_add_const_vcc({C(1, -1), C(0, 2)}), std::vector<C>{C(2, 3), C(1, 1)}, 2),
        (std::vector<C>{C(3, 2), C(1, 3)}));
    // (1 + 2i)(3 + 4i) = (3 - 8) + (4 + 6)i = -5 + 10i.
    EXPECT_EQ(run_work(sx_make_multiply_const_vcc({C(3, 4)}), std::vector<C>{C(1, 2)}, 1),
              (std::vector<C>{C(-5, 10)}));
    // An infinite operand gives an infinite product, not NaN.
    const float inf = std::numeric_limits<float>::infinity();
    // The plain formula would compute inf*1 - inf*0 for the real part, and inf*0 is NaN, so the
    // block has to recover the infinity.
    const C r = run_work(sx_make_multiply_const_vcc({C(1, 0)}), std::vector<C>{C(inf, inf)}, 1)[0];
    EXPECT_TRUE(std::isinf(r.real()) && r.real() > 0) << r;
    EXPECT_TRUE(std::isinf(r.imag()) && r.imag() > 0) << r;
}

TEST(ConstVectorOps, NoItemsWritesNothing)
{
    // Real one-element buffers are passed so that a stray write would change the 7.
    auto b = sx_make_multiply_const_vff({2});
    float out = 7;
    const float in = 3;
    std::vector<const void*> in_items{&in};
    std::vector<void*> out_items{&out};
    EXPECT_EQ(b->work(0, in_items, out_items), 0);
    EXPECT_EQ(out, 7);
}

TEST(ConstVectorOps, EmptyConstantIsRefused)
{
    // Every factory gets its own try block, so one that accepts an empty constant is reported and
    // the others still run.
    for (int which = 0; which < 8; which++) {
        SCOPED_TRACE(which);
        try {
            switch (which) {
            case 0:
                sx_make_add_const_vcc({});
                break;
            case 1:
                sx_make_add_const_vff({});
                break;
            case 2:
                sx_make_add_const_vii({});
                break;
            case 3:
                sx_make_add_const_vss({});
                break;
            case 4:
                sx_make_multiply_const_vcc({});
                break;
            case 5:
                sx_make_multiply_const_vff({});
                break;
            case 6:
                sx_make_multiply_const_vii({});
                break;
            default:
                sx_make_multiply_const_vss({});
                break;
            }
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            // An empty constant would mean an item size of 0, and the message expected here names
            // the signature. The text is compared exactly, so rewording it breaks this test.
            EXPECT_STREQ(e.what(), "sx_io_signature(3)");
        }
    }
}

TEST(ConstVectorOps, ConstantIsCopied)
{
    std::vector<float> k{2, 3};
    auto b = sx_make_multiply_const_vff(k);
    // Changing the caller's vector after construction must not reach the block, which still
    // multiplies by 2 and not by 100.
    k[0] = 100;
    EXPECT_EQ(run_work(b, std::vector<float>{1, 1}, 2), (std::vector<float>{2, 3}));
}

class ConstVectorOpsGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable has to be in place before the test body builds and runs its graph.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(ConstVectorOpsGraph, ResultDoesNotDependOnCallSizes)
{
    const std::vector<int16_t> k{3, -7, 1000};
    std::vector<int16_t> in, want;
    for (int i = 0; i < 600; i++) {
        // The values run from -30000 to 599 * 97 - 30000 = 28103, so the cast to 16 bits loses
        // nothing.
        in.push_back(static_cast<int16_t>(i * 97 - 30000));
        const int32_t p = int32_t(in.back()) * k[static_cast<size_t>(i % 3)];
        // Keeps the low 16 bits of the 32-bit product. For i = 2 that is -29806 * 1000 =
        // -29806000, which wraps to 12880.
        want.push_back(static_cast<int16_t>(static_cast<uint16_t>(p & 0xFFFF)));
    }
    // One item per call, a cap that does not divide the 200 items evenly, and a cap larger than
    // the whole stream.
    for (int max_n : {1, 7, 100000}) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("const_vector");
        // With vlen 3 the 600 shorts travel as 200 items. The blocks are made anew in every round,
        // so a sink holds the data of one run.
        auto src = sx_make_vector_source_s(in, false, 3);
        auto mul = sx_make_multiply_const_vss(k);
        auto sink = sx_make_vector_sink_s(3);
        tb->connect(src, 0, mul, 0);
        tb->connect(mul, 0, sink, 0);
        tb->run(max_n);
        EXPECT_EQ(sink->data(), want);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, ConstVectorOpsGraph, ::testing::Values("STS", "TPB"));

} // namespace
