/*
 * Tests a block that turns each run of len floats into one complex DFT coefficient at a chosen
 * frequency, divided by len. The bin measured is freq * len / rate, and most expected values
 * follow from whether that is a whole number matching the tone. The first tests call the block
 * directly to check values, item counts, setters and refused arguments. The graph tests then
 * compare it with reference vectors written by a Python script, and change its settings while it
 * runs.
 */
#include "filter_blocks.h"

#include <sx_goertzel_fc.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using fbtest::work;

// 1000 Hz at 8000 with 16 items is bin 2: two full cycles in each block. A real cosine splits its
// amplitude between the positive and negative frequency, hence 0.5, and each block starts at phase
// zero, hence no imaginary part.
TEST(GoertzelFc, BinOfCosinesAndConstants)
{
    std::vector<float> cosine, constant(64, 1.0f);
    for (int n = 0; n < 64; n++)
        cosine.push_back(float(std::cos(2 * M_PI * 1000 * n / 8000)));
    auto g = sx_make_goertzel_fc(8000, 16, 1000);
    EXPECT_EQ("goertzel_fc", g->name());
    EXPECT_EQ(16u, g->decimation());
    for (const sx_complex& v : work<sx_complex>(*g, cosine, 4, 4)) {
        EXPECT_NEAR(0.5, v.real(), 1e-6);
        EXPECT_NEAR(0, v.imag(), 1e-6);
    }
    for (const sx_complex& v : work<sx_complex>(*g, constant, 4, 4))
        EXPECT_LT(std::abs(v), 1e-6);
    // At frequency zero the block is a plain mean. Sixteen ones sum and divide without rounding,
    // so the result is compared exactly.
    auto dc = sx_make_goertzel_fc(8000, 16, 0);
    for (const sx_complex& v : work<sx_complex>(*dc, constant, 4, 4))
        EXPECT_EQ(sx_complex(1, 0), v);
}

// Four outputs of 16 items need 64 inputs and no history on top; the call must then consume just
// those 64.
TEST(GoertzelFc, ForecastAndConsumptionAreWholeBlocks)
{
    auto g = sx_make_goertzel_fc(8000, 16, 1000);
    std::vector<int> required(1);
    g->forecast(4, required);
    EXPECT_EQ(64, required[0]);
    fbtest::consumption count(g);
    std::vector<float> in(64, 0);
    std::vector<sx_complex> out(4);
    std::vector<int> avail{64};
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(4, g->general_work(4, avail, ins, outs));
    EXPECT_EQ(64u, count.consumed());
}

// The 2000 Hz tone sits in bin 4. The block first looks at bin 2 and finds nothing, then at bin 4
// and finds 0.5. The same block is used throughout, so nothing from an earlier measurement may
// leak into the next.
TEST(GoertzelFc, NewFrequencyAndRateApplyFromTheNextBlock)
{
    std::vector<float> tone;
    for (int n = 0; n < 32; n++)
        tone.push_back(float(std::cos(2 * M_PI * 2000 * n / 8000)));
    auto g = sx_make_goertzel_fc(8000, 16, 1000);
    EXPECT_LT(std::abs(work<sx_complex>(*g, tone, 1, 1)[0]), 1e-6);
    g->set_freq(2000);
    const auto at2000 = work<sx_complex>(*g, tone, 2, 2);
    for (const sx_complex& v : at2000)
        EXPECT_NEAR(0.5, v.real(), 1e-6);
    // The same bin at twice the rate is the 1000 Hz one: nothing there.
    g->set_rate(16000);
    EXPECT_LT(std::abs(work<sx_complex>(*g, tone, 1, 1)[0]), 1e-6);
}

TEST(GoertzelFc, BadArgumentsAreRefused)
{
    EXPECT_THROW(sx_make_goertzel_fc(8000, 0, 1000), std::invalid_argument);
    EXPECT_THROW(sx_make_goertzel_fc(8000, -4, 1000), std::invalid_argument);
    EXPECT_THROW(sx_make_goertzel_fc(0, 16, 1000), std::invalid_argument);
    auto g = sx_make_goertzel_fc(8000, 16, 1000);
    EXPECT_THROW(g->set_rate(0), std::invalid_argument);
    // The refused rate must not have been stored: freq / rate with a zero rate would make the
    // output infinite or not a number.
    for (const sx_complex& v : work<sx_complex>(*g, std::vector<float>(16, 1), 1, 1))
        EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
}

namespace {
class GoertzelGraph : public fbtest::scheduler_graph {};
} // namespace

TEST_P(GoertzelGraph, BlocksMatchNumpyUnderEveryCap)
{
    // The bins are 2, 8.5, about 10.42 and about 0.86, so the first case alone falls on a whole
    // bin and is also checked against the FFT.
    struct Case {
        int rate, len;
        float freq;
    } cases[] = {{8000, 16, 1000}, {8000, 40, 1700}, {48000, 100, 5000}, {1000, 7, 123.4f}};
    // The scheduler's name goes into the file names, so runs under different schedulers do not
    // overwrite each other's vectors.
    const std::string tag = std::string("goertzel_") + GetParam();
    std::string args;
    for (size_t k = 0; k < 4; k++)
        fbtest::add_job(args, "goertzel " + tag + "_" + std::to_string(k) + " " +
                                  std::to_string(cases[k].rate) + " " +
                                  std::to_string(cases[k].len) + " " +
                                  std::to_string(cases[k].freq) + " 60 " + std::to_string(k));
    // One run handles all four jobs and must finish before the vectors are read below.
    sxtest::run_oracle("recursive_filters.py", args);
    for (size_t k = 0; k < 4; k++) {
        const Case& c = cases[k];
        const std::string t = tag + "_" + std::to_string(k);
        const auto x = sxtest::read_vector<float>(t + ".x");
        const auto y = sxtest::read_vector<std::complex<double>>(t + ".y");
        // Worked out in double, so 1000 * 16 / 8000 is exactly 2 and the comparison with floor is
        // reliable.
        const double m = double(c.freq) * c.len / c.rate;
        if (m == std::floor(m)) {
            // A whole bin: the normalised DFT coefficient itself.
            const auto fft = sxtest::read_vector<std::complex<double>>(t + ".fft");
            for (size_t b = 0; b < y.size(); b++)
                ASSERT_LT(std::abs(fft[b] - y[b]), 1e-5) << t << " " << b;
        }
        std::vector<sx_complex> first;
        for (int cap : fbtest::graph_caps) {
            const auto out =
                fbtest::run_graph<sx_complex>(sx_make_goertzel_fc(c.rate, c.len, c.freq), x, cap);
            ASSERT_EQ(y.size(), out.size());
            for (size_t b = 0; b < y.size(); b++)
                ASSERT_LT(std::abs(std::complex<double>(out[b]) - y[b]), 2e-5) << t << " " << b;
            if (first.empty())
                first = out;
            // The reference allows 2e-5, but results under different caps must be identical: how
            // many blocks a call handles may not affect a block's value.
            EXPECT_EQ(first, out);
        }
    }
}

// The four steps of the callback give rate and frequency 8000/1000, 8000/2000, 16000/2000 and
// 16000/1000, which are bins 2, 4, 2 and 1. The tone fills bin 2, so the expected magnitude
// alternates between 0.5 and 0.
TEST_P(GoertzelGraph, FrequencyAndRateChangedFromAnotherThreadWhileRunning)
{
    std::vector<float> tone;
    // 1600 items are 100 whole blocks and 200 whole cycles, so the tone has no phase jump where
    // the data starts over.
    for (int n = 0; n < 1600; n++)
        tone.push_back(float(std::cos(2 * M_PI * 1000 * n / 8000)));
    const int total = 5000;
    auto g = sx_make_goertzel_fc(8000, 16, 1000);
    const auto out = fbtest::run_live<sx_complex>(g, tone, total, [&](int i) {
        if (i % 2)
            g->set_freq(i % 4 == 1 ? 2000.0f : 1000.0f);
        else
            g->set_rate(i % 4 == 0 ? 8000 : 16000);
    });
    ASSERT_EQ(size_t(total), out.size());
    // Every block is measured with one setting: the tone's bin (0.5) or an
    // empty one (0), never a mixture.
    for (size_t b = 0; b < out.size(); b++) {
        const double v = std::abs(std::complex<double>(out[b]));
        ASSERT_TRUE(std::abs(v - 0.5) < 1e-5 || v < 1e-5) << b << ": " << v;
    }
}

FBTEST_EACH_SCHEDULER(GoertzelGraph);
