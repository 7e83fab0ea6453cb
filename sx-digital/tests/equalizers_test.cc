/*
 * Checks three adaptive equalizer blocks, decision-directed LMS, CMA and kurtotic, first alone and
 * then inside running flowgraphs. The stand-alone tests compare refusal texts and single error
 * values, or push samples into a block driver, call the block for an exact number of outputs and
 * pull the result. Tests that need a distorted signal first have an oracle script write sample
 * files and then read them back. The graph tests feed one source to all three blocks and repeat
 * under each scheduler, which is chosen through an environment variable set before the graph is
 * built.
 */
#include <digital_cma_equalizer_cc.h>
#include <digital_constellation.h>
#include <digital_kurtotic_equalizer_cc.h>
#include <digital_lms_dd_equalizer_cc.h>

#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include "block_driver.h"

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

typedef sx_complex c;
typedef sxtest::block_driver<sx_complex, sx_complex> cdriver;

// The script leaves its results in files named after the tag, so tests that could overlap need
// different tags. The samples can be read only after the script has run, and h is passed on as
// text, one complex tap per word.
std::vector<sx_complex> channel(const std::string& tag, int nsym, int sps, const std::string& h)
{
    sxtest::run_oracle("eq_channel.py",
                       tag + " 3 " + std::to_string(nsym) + " " + std::to_string(sps) + " " + h);
    return sxtest::read_vector<sx_complex>(tag + ".samples");
}

} // namespace

TEST(Equalizers, ParameterChecks)
{
    using OR = std::out_of_range;
    // BPSK decides along one dimension, which the LMS factory accepts; the two-dimensional
    // constellation further down is refused.
    auto bpsk = digital_make_constellation_bpsk();
    EXPECT_EQ(sxtest::error_text<OR>([&] { digital_make_lms_dd_equalizer_cc(11, 1.5f, 1, bpsk); }),
              "digital_lms_dd_equalizer::set_mu: Gain value must in [0, 1]");
    EXPECT_EQ(sxtest::error_text<OR>([&] { digital_make_lms_dd_equalizer_cc(11, -0.1f, 1, bpsk); }),
              "digital_lms_dd_equalizer::set_mu: Gain value must in [0, 1]");
    EXPECT_EQ(sxtest::error_text<OR>([] { digital_make_cma_equalizer_cc(11, -1, 0.1f, 1); }),
              "digital_cma_equalizer::set_modulus: Modulus value must be >= 0");
    // Both arguments are bad here, and the modulus text is expected: the modulus is checked before
    // the gain.
    EXPECT_EQ(sxtest::error_text<OR>([] { digital_make_cma_equalizer_cc(11, -1, 1.5f, 1); }),
              "digital_cma_equalizer::set_modulus: Modulus value must be >= 0");
    EXPECT_EQ(sxtest::error_text<OR>([] { digital_make_cma_equalizer_cc(11, 1, 1.5f, 1); }),
              "digital_cma_equalizer::set_gain: Gain value must be in [0,1]");
    EXPECT_EQ(sxtest::error_text<OR>([] { digital_make_cma_equalizer_cc(11, 1, -0.1f, 1); }),
              "digital_cma_equalizer::set_gain: Gain value must be in [0,1]");
    EXPECT_EQ(sxtest::error_text<OR>([] { digital_make_kurtotic_equalizer_cc(11, -0.1f); }),
              "digital_kurtotic_equalizer::set_gain: Gain value must be >= 0");
    // The kurtotic gain has no upper end at 1, unlike the other two gains.
    EXPECT_NO_THROW(digital_make_kurtotic_equalizer_cc(11, 1.5f));
    // The decision-directed error uses one component of the decided point.
    auto two_d = digital_make_constellation_calcdist({c(1, 0), c(1, 0)}, {}, 1, 2);
    EXPECT_THROW(digital_make_lms_dd_equalizer_cc(11, 0.1f, 1, two_d), std::invalid_argument);
    // A null constellation is refused when the block is made, not at the first sample.
    EXPECT_THROW(digital_make_lms_dd_equalizer_cc(11, 0.1f, 1, nullptr), std::invalid_argument);

    auto lms = digital_make_lms_dd_equalizer_cc(11, 0.1f, 2, bpsk);
    EXPECT_EQ(lms->name(), "lms_dd_equalizer_cc");
    // The history equals the number of taps, so the first output already has a full window: ten
    // zeros and one real item.
    EXPECT_EQ(lms->history(), 11u);
    EXPECT_EQ(digital_make_cma_equalizer_cc(7, 1, 0.1f, 1)->name(), "cma_equalizer_cc");
    EXPECT_EQ(digital_make_kurtotic_equalizer_cc(7, 0.1f)->name(), "kurtotic_equalizer_cc");
    // The setter applies the same range as the factory. The next check but one reads 0.1 back, so
    // the refused 2 was not stored.
    EXPECT_THROW(lms->set_mu(2), std::out_of_range);
    EXPECT_EQ(lms->get_gain(), 0.1f);
}

TEST(Equalizers, ErrorsOfSingleOutputs)
{
    auto cma = digital_make_cma_equalizer_cc(5, 1, 0.1f, 1);
    // The error is y (|y|^2 - modulus), and an output already on the circle gives 1 (1 - 1) = 0.
    EXPECT_EQ(cma->error(c(1, 0)), c(0, 0));
    EXPECT_EQ(cma->error(c(2, 0)), c(1, 0)); // 2 (4 - 1) = 6, limited
    // Here the formula gives -0.5j (0.25 - 1) = 0.375j, which is inside the limit and so comes
    // back unchanged.
    EXPECT_EQ(cma->error(c(0, -0.5f)), c(0, 0.375f));
    auto lms = digital_make_lms_dd_equalizer_cc(5, 0.1f, 1, digital_make_constellation_bpsk());
    // The error is the decided point minus the output. 0.9 decides for +1 and leaves 0.1; -0.2
    // decides for -1 and leaves -0.8.
    EXPECT_NEAR(lms->error(c(0.9f, 0)).real(), 0.1f, 1e-6f);
    EXPECT_NEAR(lms->error(c(-0.2f, 0)).real(), -0.8f, 1e-6f);
    auto kurt = digital_make_kurtotic_equalizer_cc(5, 0.1f);
    sx_complex e = kurt->error(c(1, 0));
    // Both components are limited to [-1, 1] separately, as in the CMA error.
    EXPECT_LE(std::fabs(e.real()), 1.0f);
    EXPECT_LE(std::fabs(e.imag()), 1.0f);
    // From the initial state: p = m = 0.01 + eps, q = 0.01 + eps + j eps, so
    // u = m - 2 p^2 - q^2 has a positive real part and F = (1/p^3)(n - 2p -
    // q - |u|) is large and positive in its real part.
    EXPECT_EQ(e.real(), 1.0f);
}

TEST(Equalizers, CmaAdaptationLeavesPerfectOutputAlone)
{
    // A constant-modulus input through the pass-through start: error 0,
    // taps unchanged, output equal to the input.
    auto cma = digital_make_cma_equalizer_cc(4, 1, 0.05f, 1);
    cdriver drv(cma);
    std::vector<sx_complex> x(40);
    // Each point has magnitude 1, the modulus asked for, while the phase moves on by 0.7 rad per
    // item.
    for (size_t i = 0; i < x.size(); i++)
        x[i] = std::polar(1.0f, float(i) * 0.7f);
    drv.push(x);
    // Four taps need three items besides the newest, so 37 outputs look at 40 items: three zeros
    // of history and the first 37 pushed.
    EXPECT_EQ(drv.call(37), 37);
    std::vector<sx_complex> y = drv.pull();
    for (size_t i = 0; i < y.size(); i++)
        EXPECT_LT(std::abs(y[i] - x[i]), 1e-5f) << i; // tap 0 weighs the newest item
}

TEST(Equalizers, DecimationAdvancesTheWindowBySps)
{
    // A gain of 0 freezes the taps, so the outputs show only where each window lies and can be
    // compared exactly.
    auto lms = digital_make_lms_dd_equalizer_cc(3, 0.0f, 2, digital_make_constellation_bpsk());
    cdriver drv(lms);
    // With the history in front the stream is 0, 0, 1, 2, 3 and so on. The windows are (0, 0, 1),
    // (1, 2, 3) and (3, 4, 5), whose middle items are 0, 2 and 4.
    drv.push({c(1, 0), c(2, 0), c(3, 0), c(4, 0), c(5, 0), c(6, 0), c(7, 0), c(8, 0)});
    EXPECT_EQ(drv.call(3), 3);
    // Three outputs at two samples per symbol consume 3 * 2 = 6 items; the last two pushed stay
    // unread.
    EXPECT_EQ(lms->nitems_read(0), 6u);
    // Tap 1 of 3 is the start: the middle item of each window of three,
    // the windows two items apart (two zeros of history first).
    EXPECT_EQ(drv.pull(), (std::vector<sx_complex>{c(0, 0), c(2, 0), c(4, 0)}));
}

TEST(Equalizers, CmaRestoresTheModulusThroughTwoTapChannel)
{
    std::vector<sx_complex> x = channel("cma", 20000, 1, "1.0 0.35+0.2j");
    auto cma = digital_make_cma_equalizer_cc(11, 1, 0.002f, 1);
    cdriver drv(cma, 1, 1 << 16);
    drv.push(x);
    // Ten is one less than the 11 taps, the part of a window that reaches beyond its first item.
    const int n = int(x.size()) - 10;
    ASSERT_EQ(drv.call(n), n);
    std::vector<sx_complex> y = drv.pull();
    double dev_start = 0, dev_end = 0;
    for (int i = 0; i < 1000; i++) {
        // std::norm is the squared magnitude, so this adds up the distance from the modulus 1,
        // over the first thousand outputs here and over the last thousand below.
        dev_start += std::fabs(std::norm(y[size_t(i)]) - 1.0);
        dev_end += std::fabs(std::norm(y[y.size() - 1 - size_t(i)]) - 1.0);
    }
    // The start has to be clearly distorted, or the small deviation at the end would say nothing
    // about adaptation.
    EXPECT_GT(dev_start / 1000, 0.2);
    EXPECT_LT(dev_end / 1000, 0.05);
}

TEST(Equalizers, LmsDecisionsEqualTheSymbolsSent)
{
    const int sps = 2;
    std::vector<sx_complex> x = channel("lms", 6000, sps, "1.0 0.3+0.1j 0.1-0.15j");
    // This file is written by the same script run as the samples, so it must be read after the
    // call to channel.
    std::vector<sx_complex> sent = sxtest::read_vector<sx_complex>("lms.symbols");
    auto qpsk = digital_make_constellation_qpsk();
    auto lms = digital_make_lms_dd_equalizer_cc(11, 0.01f, sps, qpsk);
    cdriver drv(lms, 1, 1 << 16);
    drv.push(x);
    // Each output consumes sps items. Taking off the 11 taps first keeps the last window inside
    // the input.
    const int n = (int(x.size()) - 11) / sps;
    ASSERT_EQ(drv.call(n), n);
    std::vector<sx_complex> y = drv.pull();
    // Output k starts centred on input 2k - 5 (tap 5 of 11, ten items of
    // history), about symbol k - 3; the equaliser may settle a symbol either
    // way, so the best lag nearby is taken.
    size_t best = y.size();
    for (int lag = -6; lag <= 0; lag++) {
        size_t mismatches = 0;
        // The first thousand outputs are left out while the taps converge. This also keeps the
        // index into sent from going negative: the smallest is 1000 - 6 = 994.
        for (size_t k = 1000; k < y.size(); k++)
            mismatches +=
                qpsk->decision_maker(&y[k]) != qpsk->decision_maker(&sent[size_t(long(k) + lag)]);
        best = std::min(best, mismatches);
    }
    // One lag must fit every compared symbol; lags are not mixed, because mismatches starts again
    // at 0 for each.
    EXPECT_EQ(best, 0u);
}

namespace {
class EqualizerGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable has to be in place before a test body makes its top block. Removing it in
    // TearDown keeps the choice from reaching later tests.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};
} // namespace

TEST_P(EqualizerGraph, OutputsDoNotDependOnCallSizes)
{
    // The scheduler name is part of the tag, so the two instances of this test do not share sample
    // files.
    std::vector<sx_complex> x = channel(std::string("eqg") + GetParam(), 3000, 2, "1.0 0.3+0.1j");
    // Every run makes new blocks. The taps adapt as samples pass, so a reused block would start
    // from trained taps and give other outputs.
    auto run = [&](int max) {
        auto tb = sx_make_top_block("eq");
        auto src = sx_make_vector_source_c(x, false, 1);
        auto lms =
            digital_make_lms_dd_equalizer_cc(11, 0.01f, 2, digital_make_constellation_qpsk());
        auto cma = digital_make_cma_equalizer_cc(7, 1, 0.005f, 2);
        auto kurt = digital_make_kurtotic_equalizer_cc(5, 0.001f);
        auto s1 = sx_make_vector_sink_c(1), s2 = sx_make_vector_sink_c(1),
             s3 = sx_make_vector_sink_c(1);
        tb->connect(src, 0, lms, 0);
        tb->connect(lms, 0, s1, 0);
        tb->connect(src, 0, cma, 0);
        tb->connect(cma, 0, s2, 0);
        tb->connect(src, 0, kurt, 0);
        tb->connect(kurt, 0, s3, 0);
        tb->run(max);
        return std::make_tuple(s1->data(), s2->data(), s3->data());
    };
    auto want = run(100000);
    // Guards the comparison below, which two empty results would also pass.
    EXPECT_GT(std::get<0>(want).size(), 1400u);
    // The results are compared exactly, so how the stream is cut into calls may not change even
    // the rounding of an output.
    for (int max : {1, 7})
        EXPECT_TRUE(run(max) == want) << max;
}

TEST_P(EqualizerGraph, TapsAndGainsChangeFromAnotherThreadWhileRunning)
{
    std::vector<sx_complex> x = channel(std::string("eql") + GetParam(), 40000, 2, "1.0 0.3+0.1j");
    auto tb = sx_make_top_block("eq_live");
    auto src = sx_make_vector_source_c(x, false, 1);
    auto lms = digital_make_lms_dd_equalizer_cc(11, 0.01f, 2, digital_make_constellation_qpsk());
    auto cma = digital_make_cma_equalizer_cc(7, 1, 0.005f, 2);
    auto kurt = digital_make_kurtotic_equalizer_cc(5, 0.001f);
    tb->connect(src, 0, lms, 0);
    // The outputs are discarded: they depend on when each change lands, so there is no fixed
    // result to compare.
    tb->connect(lms, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->connect(src, 0, cma, 0);
    tb->connect(cma, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    tb->connect(src, 0, kurt, 0);
    tb->connect(kurt, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
    std::atomic<bool> stop{false};
    tb->start(128);
    std::thread app([&] {
        for (int k = 0; !stop.load(); k++) {
            // k % 10 keeps the gains between 0 and 0.009, inside every accepted range, so no
            // setter throws on this thread.
            lms->set_mu(0.001f * (k % 10));
            cma->set_gain(0.001f * (k % 10));
            cma->set_modulus(k % 2 ? 1.0f : 2.0f);
            kurt->set_gain(0.0001f * (k % 10));
            // The lengths cycle through 5, 7, 9 and 11 while the blocks start with 11, 7 and 5, so
            // each block has to change its window length while it runs.
            std::vector<sx_complex> taps(size_t(5 + 2 * (k % 4)), c(0, 0));
            taps[0] = 1;
            lms->set_taps(taps);
            cma->set_taps(taps);
            kurt->set_taps(taps);
            // This is the only thread that sets the gain, so it reads back at most 0.009.
            EXPECT_LE(lms->get_gain(), 0.01f);
            std::this_thread::yield();
        }
    });
    // The setters go on until the graph has ended, and only then is the thread told to stop. It
    // must be joined before this scope ends, because it uses the blocks and the flag by reference.
    tb->wait();
    stop = true;
    app.join();
}

INSTANTIATE_TEST_SUITE_P(Schedulers, EqualizerGraph, ::testing::Values("TPB", "STS"));
