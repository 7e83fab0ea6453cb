// Finite streams through blocks whose calls are steered to the kernel
// library's alignment: every item reaches the sink under either scheduler,
// whatever the stream's length and the cap on a call. Each scheduler runs
// in its own test process (the choice is made once per process).

#include <sx_complex_to_mag.h>
#include <sx_conjugate_cc.h>
#include <sx_scalar_converter.h>
#include <sx_stream_to_vector.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <tessel.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

namespace {

class AlignedTail : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

const int caps[] = {1, 7, 100000};

// Runs src -> block -> sink for every stream length 1 .. 3 * align + 1 and
// every cap, and checks the sink against `want` item by item.
template <typename IN, typename OUT, typename MAKE, typename SRC, typename SINK, typename REF>
void check_every_length(int align, MAKE make, SRC make_src, SINK make_sink, REF ref)
{
    ASSERT_GT(align, 1) << "the block is not aligned: nothing to test";
    for (int len = 1; len <= 3 * align + 1; len++) {
        std::vector<IN> in(len);
        for (int k = 0; k < len; k++)
            in[k] = IN(static_cast<float>(k - 5), static_cast<float>(2 * k + 1));
        for (int cap : caps) {
            SCOPED_TRACE(testing::Message() << "length " << len << " cap " << cap);
            auto tb = sx_make_top_block("tail");
            auto src = make_src(in);
            auto block = make();
            auto sink = make_sink();
            tb->connect(src, 0, block, 0);
            tb->connect(block, 0, sink, 0);
            tb->run(cap);
            const std::vector<OUT>& got = sink->data();
            ASSERT_EQ(got.size(), in.size());
            for (int k = 0; k < len; k++)
                ASSERT_EQ(got[k], ref(in[k])) << "item " << k;
        }
    }
}

} // namespace

TEST_P(AlignedTail, FloatToShortPassesEveryItem)
{
    int align = static_cast<int>(tessel_get_alignment() / sizeof(short));
    check_every_length<std::complex<float>, short>(
        align, [] { return sx_make_float_to_short(1, 1.0f); },
        [](const std::vector<std::complex<float>>& in) {
            std::vector<float> re;
            for (auto c : in)
                re.push_back(c.real());
            return sx_make_vector_source_f(re, false, 1);
        },
        [] { return sx_make_vector_sink_s(1); },
        [](std::complex<float> c) { return static_cast<short>(c.real()); });
}

TEST_P(AlignedTail, ComplexBlocksPassEveryItem)
{
    auto src = [](const std::vector<std::complex<float>>& in) {
        return sx_make_vector_source_c(in, false, 1);
    };
    check_every_length<std::complex<float>, std::complex<float>>(
        static_cast<int>(tessel_get_alignment() / sizeof(std::complex<float>)),
        [] { return sx_make_conjugate_cc(); }, src, [] { return sx_make_vector_sink_c(1); },
        [](std::complex<float> c) { return std::conj(c); });
    // Magnitudes of small integer pairs: compared exactly against the
    // correctly rounded square root the kernel computes.
    check_every_length<std::complex<float>, float>(
        static_cast<int>(tessel_get_alignment() / sizeof(float)),
        [] { return sx_make_complex_to_mag(1); }, src, [] { return sx_make_vector_sink_f(1); },
        [](std::complex<float> c) { return std::sqrt(c.real() * c.real() + c.imag() * c.imag()); });
}

// A block whose output multiple is set still emits only whole groups: the
// same ones under both schedulers.
TEST_P(AlignedTail, SetOutputMultipleKeepsWholeGroupsOnly)
{
    for (int len : {3, 4, 10, 13}) {
        for (int cap : caps) {
            SCOPED_TRACE(testing::Message() << "length " << len << " cap " << cap);
            std::vector<float> in(len);
            for (int k = 0; k < len; k++)
                in[k] = static_cast<float>(k);
            auto tb = sx_make_top_block("groups");
            auto src = sx_make_vector_source_f(in, false, 1);
            auto s2v = sx_make_stream_to_vector(sizeof(float), 4);
            auto sink = sx_make_vector_sink_f(4);
            tb->connect(src, 0, s2v, 0);
            tb->connect(s2v, 0, sink, 0);
            tb->run(cap);
            std::vector<float> want(in.begin(), in.begin() + (len / 4) * 4);
            EXPECT_EQ(sink->data(), want);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, AlignedTail, ::testing::Values("TPB", "STS"));
