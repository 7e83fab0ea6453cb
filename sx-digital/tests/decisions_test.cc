/*
 * Checks two blocks that turn samples into decisions: one writes the index of the chosen
 * constellation point as a byte, the other the sign of a float as 0 or 1. Single cases are driven
 * call by call through block_driver, with edge values such as signed zeros, infinities and NaN.
 * The graph test then runs both blocks side by side under different call sizes and compares them
 * with decisions computed one at a time.
 */
#include <digital_binary_slicer_fb.h>
#include <digital_constellation_decoder_cb.h>

#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_driver.h"

#include <error_text.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <random>

namespace {

typedef sx_complex c;
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

std::vector<unsigned char> decode(const digital_constellation_sptr& k,
                                  const std::vector<sx_complex>& in, int calls_of)
{
    auto dec = digital_make_constellation_decoder_cb(k);
    sxtest::block_driver<sx_complex, unsigned char> drv(dec);
    drv.push(in);
    // A byte takes D samples, so calls are counted in output bytes. Samples left over after the
    // division by D are not asked for.
    const int D = int(k->dimensionality());
    int left = int(in.size()) / D;
    while (left > 0) {
        int n = std::min(left, calls_of);
        EXPECT_EQ(drv.call(n), n);
        left -= n;
    }
    return drv.pull();
}

} // namespace

TEST(ConstellationDecoder, Decisions)
{
    // BPSK gives 1 just for a real part above zero, so both zeros decide 0. For QPSK the real part
    // sets bit 0 and the imaginary part bit 1, so (-1, 1) gives 2.
    struct Case {
        digital_constellation_sptr k;
        std::vector<sx_complex> in;
        std::vector<unsigned char> want;
    } cases[] = {
        {digital_make_constellation_bpsk(),
         {c(0.5f, 0), c(-0.5f, 0), c(0, 0), c(-0.0f, 0)},
         {1, 0, 0, 0}},
        {digital_make_constellation_qpsk(), {c(1, 1), c(-1, 1), c(1, -1), c(-1, -1)}, {3, 2, 1, 0}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(decode(k.k, k.in, 3), k.want);
}

TEST(ConstellationDecoder, DimensionTwoConsumesTwoSamplesPerByte)
{
    // With dimension 2 the six values form three points: (1, 1), (-1, 1) and (i, -i). The index
    // written out is that of the pair, not of a single value.
    auto k = digital_make_constellation_calcdist(
        {c(1, 0), c(1, 0), c(-1, 0), c(1, 0), c(0, 1), c(0, -1)}, {}, 1, 2);
    auto dec = digital_make_constellation_decoder_cb(k);
    EXPECT_EQ(dec->name(), "constellation_decoder_cb");
    EXPECT_DOUBLE_EQ(dec->relative_rate(), 0.5);
    EXPECT_EQ(dec->history(), 1u);
    std::vector<int> req(1);
    dec->forecast(3, req);
    EXPECT_EQ(req[0], 6);
    sxtest::block_driver<sx_complex, unsigned char> drv(dec);
    drv.push(
        {c(0.9f, 0), c(0.8f, 0), c(-1, 0), c(1, 0.2f), c(0.1f, 1), c(0, -1), c(5, 5), c(5, 5)});
    EXPECT_EQ(drv.call(3), 3);
    // Three bytes use 3 * 2 = 6 of the 8 samples; the two at (5, 5) must stay unread.
    EXPECT_EQ(dec->nitems_read(0), 6u);
    EXPECT_EQ(drv.pull(), (std::vector<unsigned char>{0, 1, 2}));
}

TEST(ConstellationDecoder, DecisionIsWrittenAsItsLowByte)
{
    std::vector<sx_complex> pts;
    for (int i = 0; i < 400; i++)
        pts.push_back(c(float(i), 0));
    auto k = digital_make_constellation_calcdist(pts, {}, 1, 1);
    // Point 300 is written as 300 - 256 = 44. Both 255.9 and 256.2 are nearest to point 256, whose
    // low byte is 0.
    EXPECT_EQ(decode(k, {c(300, 0), c(255.9f, 0), c(256.2f, 0)}, 7),
              (std::vector<unsigned char>{44, 0, 0}));
}

TEST(ConstellationDecoder, RefusesMissingOrEmptyConstellation)
{
    EXPECT_NE(sxtest::error_text<std::invalid_argument>(
                  [] { digital_make_constellation_decoder_cb(digital_constellation_sptr()); }),
              "<no exception>");
    // The constellation is built inside the lambda too, so the refusal may come from either call.
    // The wording is left open; it just has to be an invalid_argument.
    EXPECT_NE(sxtest::error_text<std::invalid_argument>([] {
                  digital_make_constellation_decoder_cb(
                      digital_make_constellation_calcdist({}, {}, 0, 1));
              }),
              "<no exception>");
}

TEST(BinarySlicer, SignOfEverySample)
{
    auto s = digital_make_binary_slicer_fb();
    EXPECT_EQ(s->name(), "binary_slicer_fb");
    sxtest::block_driver<float, unsigned char> drv(s);
    // Both zeros count as positive, unlike in the BPSK decision. NaN compares false with zero and
    // so gives 0.
    drv.push({0.0f, -0.0f, -1e-30f, INF, -INF, NaN, 3.5f, -2.f});
    EXPECT_EQ(drv.call(8), 8);
    EXPECT_EQ(drv.pull(), (std::vector<unsigned char>{1, 1, 0, 1, 0, 0, 1, 0}));
}

namespace {
class DecisionGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The scheduler choice is in place before the body creates its graphs, and is withdrawn
    // afterwards for the tests that follow.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};
} // namespace

TEST_P(DecisionGraph, BytesDoNotDependOnCallSizes)
{
    std::mt19937 rng(5);
    std::normal_distribution<float> g(0.f, 1.f);
    std::vector<sx_complex> in(6000);
    std::vector<float> fin(in.size());
    for (size_t i = 0; i < in.size(); i++) {
        in[i] = c(g(rng), g(rng));
        fin[i] = g(rng);
    }
    auto k2 = digital_make_constellation_calcdist(
        {c(1, 1), c(1, -1), c(-1, 1), c(-1, -1), c(0.5f, 0), c(0, 0.5f)}, {}, 1, 2);
    // The first kind takes one sample per byte and yields 6000 bytes; the second takes two and
    // yields 3000.
    const digital_constellation_sptr kinds[] = {digital_make_constellation_8psk(), k2};
    for (const auto& k : kinds) {
        // The reference: decisions one by one.
        const unsigned D = k->dimensionality();
        std::vector<unsigned char> want;
        for (size_t i = 0; i + D <= in.size(); i += D)
            want.push_back(static_cast<unsigned char>(k->decision_maker(&in[i])));
        std::vector<unsigned char> want_bits;
        // The same rule the slicer must follow, with zero counted as positive.
        for (float v : fin)
            want_bits.push_back(v >= 0);
        // The graph is rebuilt for each limit, so no state passes between runs. 100000 exceeds the
        // input length and therefore sets no real limit.
        for (int max : {1, 7, 100000}) {
            SCOPED_TRACE(max);
            auto tb = sx_make_top_block("decisions");
            auto src = sx_make_vector_source_c(in, false, 1);
            auto dec = digital_make_constellation_decoder_cb(k);
            auto sink = sx_make_vector_sink_b(1);
            auto fsrc = sx_make_vector_source_f(fin, false, 1);
            auto slicer = digital_make_binary_slicer_fb();
            auto bits = sx_make_vector_sink_b(1);
            tb->connect(src, 0, dec, 0);
            tb->connect(dec, 0, sink, 0);
            tb->connect(fsrc, 0, slicer, 0);
            tb->connect(slicer, 0, bits, 0);
            tb->run(max);
            EXPECT_EQ(sink->data(), want);
            EXPECT_EQ(bits->data(), want_bits);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, DecisionGraph, ::testing::Values("TPB", "STS"));
