/*
 * Checks a channel model that resamples, applies multipath taps and a frequency offset, and adds
 * noise. through() runs a block between a vector source and a sink; results are compared with the
 * interpolator alone, with Python scripts that exchange vectors through files, or with runs at
 * other call sizes. The last tests change the settings while a graph runs and send a coded link
 * through the channel. The parameterised tests run once under each scheduler, which the fixture
 * selects through the environment.
 */
#include <sx_channel_model.h>
#include <sx_chunks_to_symbols.h>
#include <sx_complex_to_real.h>
#include <sx_decode_ccsds_27_fb.h>
#include <sx_delay.h>
#include <sx_encode_ccsds_27_bb.h>
#include <sx_fractional_interpolator.h>
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Single precision for the signal; cd holds the reference values in double precision, so that
// rounding in the reference adds little to the error.
typedef sx_complex C;
typedef std::complex<double> cd;

class ChannelModel : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    // Removed again so that tests outside this fixture do not inherit the scheduler.
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// cap limits the items per call. The source does not repeat, so run() returns once the input is
// used up.
std::vector<C> through(sx_basic_block_sptr block, const std::vector<C>& in, int cap = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("channel");
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(sx_make_vector_source_c(in, false, 1), 0, block, 0);
    tb->connect(block, 0, sink, 0);
    tb->run(cap);
    return sink->data();
}

std::vector<C> test_signal(size_t n)
{
    std::vector<C> v;
    for (size_t i = 0; i < n; i++)
        v.push_back(C(std::cos(0.05f * float(i)) + 0.3f * std::sin(0.31f * float(i)),
                      0.5f * std::sin(0.11f * float(i))));
    return v;
}

} // namespace

TEST(ChannelModelShape, NameTapsAndRefusals)
{
    auto ch = sx_make_channel_model();
    EXPECT_EQ("sx_channel_model", ch->name());
    EXPECT_TRUE(ch->taps().empty());
    // One tap is filled up to two with a zero, and an empty list becomes two zeros. Before the
    // first set_taps() the default channel reports no taps.
    ch->set_taps({C(1, 0)});
    EXPECT_EQ((std::vector<C>{C(1, 0), C(0, 0)}), ch->taps());
    ch->set_taps({});
    EXPECT_EQ((std::vector<C>{C(0, 0), C(0, 0)}), ch->taps());
    EXPECT_EQ(1.0, ch->timing_offset());
    ch->set_timing_offset(0.5);
    EXPECT_EQ(0.5, ch->timing_offset());
    // NaN is listed because each comparison with it is false: a check written as ratio <= 0 would
    // let it through.
    for (double bad : {0.0, -1.0, double(NAN)}) {
        try {
            ch->set_timing_offset(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ("interpolation ratio must be > 0", e.what());
        }
        EXPECT_EQ(0.5, ch->timing_offset()); // nothing changed
    }
    ch->set_noise_voltage(0.1);
    // The voltage is kept in single precision, so 0.1 reads back as double(0.1f), which is not
    // equal to 0.1.
    EXPECT_EQ(double(0.1f), ch->noise_voltage());
    ch->set_frequency_offset(0.125);
    EXPECT_EQ(0.125, ch->frequency_offset());
    try {
        sx_make_channel_model(0, 0, 0, {C(1, 0)}, 3021);
        ADD_FAILURE() << "epsilon 0 accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("interpolation ratio must be > 0", e.what());
    }
    EXPECT_EQ(std::string("channel simulator"), sx_channel_model_defaults::description);
    EXPECT_EQ(3021, sx_channel_model_defaults::noise_seed);
}

TEST_P(ChannelModel, DefaultsOnlyShiftByTheInterpolator)
{
    const std::vector<C> in = test_signal(2000);
    // The interpolator shifts the signal even at ratio 1, so the reference is its own output and
    // not the input.
    const std::vector<C> alone = through(sx_make_fractional_interpolator_cc(0, 1), in);
    const std::vector<C> out = through(sx_make_channel_model(), in);
    ASSERT_EQ(alone.size(), out.size());
    for (size_t i = 0; i < out.size(); i++)
        ASSERT_LT(std::abs(out[i] - alone[i]), 1e-6f) << i;
    // With taps {1} and {1, 0} the channel is the same.
    const std::vector<C> out2 = through(sx_make_channel_model(0, 0, 1, {C(1, 0), C(0, 0)}), in);
    // Exact equality is right here: {1} is filled up to {1, 0}, so both channels do the same
    // arithmetic.
    EXPECT_EQ(out, out2);
}

TEST_P(ChannelModel, MultipathAndFrequencyOffsetMatchNumpy)
{
    const std::vector<C> in = test_signal(3000);
    struct Case {
        double freq, epsilon;
        std::vector<C> taps;
    } cases[] = {{0.25, 1.0, {C(1, 0)}},
                 {0.013, 1.0, {C(0.5, 0), C(0.5, 0)}},
                 {-0.07, 1.25, {C(0.8, 0.1), C(0, -0.3), C(0.2, 0.2)}}};
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(k);
        // The script is given the signal after resampling, so it needs only the frequency and the
        // taps and does not have to repeat the interpolator.
        const std::vector<C> r =
            through(sx_make_fractional_interpolator_cc(0, float(c.epsilon)), in);
        // Scheduler and case number are part of the file names, so that the variants do not
        // overwrite each other's vectors.
        const std::string name = std::string("channel_") + GetParam() + std::to_string(k);
        sxtest::write_vector(name + ".r", r);
        // std::to_string writes six decimals. The values used here fit; a finer one would reach
        // the script rounded.
        std::string args = name + " " + std::to_string(c.freq);
        for (const C& t : c.taps)
            args += " " + std::to_string(t.real()) + " " + std::to_string(t.imag());
        sxtest::run_oracle("channel_model.py", args);
        const std::vector<cd> want = sxtest::read_vector<cd>(name + ".want");
        // The same reference serves the three call sizes, which shows that filter history and
        // phase carry over between calls.
        for (int cap : {1, 7, 100000}) {
            const std::vector<C> out =
                through(sx_make_channel_model(0, c.freq, c.epsilon, c.taps, 3021), in, cap);
            // The interpolator's forecast asks ceil(n * epsilon) + 8 items, so
            // at the end of the stream small calls may leave one output
            // fewer than large ones; every output made is the same.
            const size_t slack = c.epsilon == 1.0 ? 0 : 1;
            ASSERT_LE(out.size(), want.size() + slack) << cap;
            ASSERT_GE(out.size() + slack, want.size()) << cap;
            for (size_t i = 0; i < std::min(out.size(), want.size()); i++)
                ASSERT_LT(std::abs(cd(out[i]) - want[i]), 2e-4 * (1 + std::abs(want[i])))
                    << "cap " << cap << " item " << i;
        }
    }
    // Offset 0.25 on a constant: 1, j, -1, -j, ...
    const std::vector<C> turn =
        through(sx_make_channel_model(0, 0.25, 1, {C(1, 0)}, 3021), std::vector<C>(100, C(1, 0)));
    const C quarter[] = {C(1, 0), C(0, 1), C(-1, 0), C(0, -1)};
    // A quarter turn per item repeats after four: item 5 is compared with quarter[1], which is j.
    for (size_t i = 1; i < 20; i++)
        EXPECT_LT(std::abs(turn[i] - quarter[i % 4]), 1e-4f) << i;
}

TEST_P(ChannelModel, NoiseIsGaussianOfTheGivenVoltage)
{
    const std::vector<C> zeros(40000, C(0, 0));
    const std::vector<C> quiet = through(sx_make_channel_model(0, 0.1, 1, {C(1, 0)}, 99), zeros);
    // With zero input and zero voltage the result must be exactly zero, whatever the frequency
    // offset.
    for (const C& v : quiet)
        ASSERT_EQ(0.0f, std::abs(v));
    const double nv = 0.7;
    const std::vector<C> noisy = through(sx_make_channel_model(nv, 0.1, 1, {C(1, 0)}, 99), zeros);
    std::vector<float> re, im;
    for (const C& v : noisy) {
        re.push_back(v.real());
        im.push_back(v.imag());
    }
    const std::string tag = std::string("channel_noise_") + GetParam();
    sxtest::write_vector(tag + ".re", re);
    sxtest::write_vector(tag + ".im", im);
    // The 0.7 in the arguments has to stay equal to nv.
    sxtest::run_oracle("noise_ks.py",
                       tag + ".ks " + tag + ".re gaussian 0.7 " + tag + ".im gaussian 0.7");
    const std::vector<double> ks = sxtest::read_vector<double>(tag + ".ks");
    ASSERT_EQ(8u, ks.size());
    // Four results for each part, real first: mean, variance, one value not checked here, and the
    // p-value. With 40000 samples the mean and the variance each have a standard error near
    // 0.0035, so 0.02 is more than five of them. The fixed seed keeps the outcome the same from
    // run to run.
    for (int part = 0; part < 2; part++) {
        EXPECT_NEAR(0.0, ks[size_t(4 * part)], 0.02);
        EXPECT_NEAR(nv * nv, ks[size_t(4 * part + 1)], 0.02);
        EXPECT_GT(ks[size_t(4 * part + 3)], 0.001) << "KS p-value";
    }
}

TEST_P(ChannelModel, EverySetterFromAnotherThreadWhileTheGraphRuns)
{
    sx_top_block_sptr tb = sx_make_top_block("channel_live");
    // The source repeats without end; the head block is what stops the graph, after 100000 items.
    auto src = sx_make_vector_source_c(test_signal(512), true, 1);
    auto ch = sx_make_channel_model(0.01, 0.0, 1.0, {C(1, 0)}, 3021);
    auto head = sx_make_head(sizeof(C), 100000);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(src, 0, ch, 0);
    tb->connect(ch, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    tb->start();
    std::thread setter([&] {
        for (int i = 0; i < 300; i++) {
            ch->set_noise_voltage(0.01 * (i % 5));
            ch->set_frequency_offset(0.001 * i);
            // Sweeps the ratio from 0.9 to 1.099, so it stays above zero and is never refused.
            ch->set_timing_offset(0.9 + 0.001 * (i % 200));
            ch->set_taps({C(1, 0), C(0.01f * float(i % 7), 0)});
            // This is the only thread that sets the value, so it must read back what it has just
            // written.
            EXPECT_EQ(0.001 * i, ch->frequency_offset());
        }
    });
    setter.join();
    tb->wait();
    EXPECT_EQ(100000u, sink->data().size());
    // The last round has i = 299: 299 % 5 is 4, 299 % 200 is 99 and 299 % 7 is 5. Voltage and
    // timing went through float, while the frequency reads back as the full double.
    EXPECT_EQ(double(0.04f), ch->noise_voltage());
    EXPECT_EQ(0.299, ch->frequency_offset());
    EXPECT_EQ(double(float(0.9 + 0.001 * 99)), ch->timing_offset());
    EXPECT_EQ((std::vector<C>{C(1, 0), C(0.01f * 5, 0)}), ch->taps());
}

TEST_P(ChannelModel, CodedLinkGivesTheSameBytesEveryTime)
{
    std::mt19937 gen(3);
    std::vector<unsigned char> data(600);
    for (auto& b : data)
        b = (unsigned char)(gen() & 0xff);
    std::vector<std::vector<unsigned char>> runs;
    for (int cap : {1, 7, 100000}) {
        sx_top_block_sptr tb = sx_make_top_block("coded_link");
        auto src = sx_make_vector_source_b(data, false, 1);
        auto enc = sx_make_encode_ccsds_27_bb();
        // Maps symbol 0 to -1 and 1 to +1, the polarity the decoder expects. Swapping the two
        // would invert its input.
        auto map = sx_make_chunks_to_symbols_bc({C(-1, 0), C(1, 0)}, 1);
        // The interpolator drops its first three items: three in front keep
        // the symbol pairs in step with the decoder.
        auto pad = sx_make_delay(sizeof(C), 3);
        // The fixed seed gives each run the same noise, without which the runs could not be
        // compared byte for byte.
        auto ch = sx_make_channel_model(0.3, 0, 1, {C(1, 0)}, 3021);
        auto re = sx_make_complex_to_real(1);
        auto dec = sx_make_decode_ccsds_27_fb();
        auto sink = sx_make_vector_sink_b(1);
        tb->connect(src, 0, enc, 0);
        tb->connect(enc, 0, map, 0);
        tb->connect(map, 0, pad, 0);
        tb->connect(pad, 0, ch, 0);
        tb->connect(ch, 0, re, 0);
        tb->connect(re, 0, dec, 0);
        tb->connect(dec, 0, sink, 0);
        tb->run(cap);
        runs.push_back(sink->data());
    }
    const size_t d = ccsds_k7::decode_delay_bytes;
    // A little is lost at the end of the stream, so the length is only bounded. It also keeps the
    // loop below from passing on an empty result.
    ASSERT_GT(runs[0].size(), 500u);
    // Starts at d because the first d bytes are the decoder's delay and hold no data. The
    // comparisons between runs below do include them.
    for (size_t i = d; i < runs[0].size(); i++)
        ASSERT_EQ(data[i - d], runs[0][i]) << i;
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_EQ(runs[0], runs[2]);
}

// Applies to the TEST_P cases; the ChannelModelShape test runs once, without a parameter.
INSTANTIATE_TEST_SUITE_P(Schedulers, ChannelModel, ::testing::Values("TPB", "STS"));
