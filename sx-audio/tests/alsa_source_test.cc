// The ALSA source on real ALSA: a file device's infile and the scripted
// test device of the scratch .asoundrc.

#include "audio_fixture.h"

#include <audio_alsa_source.h>
#include <audio_registry.h>
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sxtest::alsa_home;

// The output streams the oracle expects from interleaved device samples.
std::vector<std::vector<float>> expected_streams(const std::vector<char>& device, int nchan,
                                                 const std::string& fmt, bool mean)
{
    // The test's tag keeps the names apart between tests. Repeated calls within one test reuse the
    // same two names, which is fine because both files are removed once the result has been read.
    const std::string in = sxtest::test_file_tag() + "_in.raw";
    const std::string out = sxtest::test_file_tag() + "_out.f32";
    sxtest::write_vector(in, device);
    sxtest::run_oracle("audio_samples.py", "source '" + sxtest::data_dir() + "/" + in + "' " +
                                               std::to_string(nchan) + " " + fmt + " " +
                                               (mean ? "1 " : "0 ") + out);
    std::vector<float> all = sxtest::read_vector<float>(out);
    std::remove((sxtest::data_dir() + "/" + in).c_str());
    std::remove((sxtest::data_dir() + "/" + out).c_str());
    // The oracle's file holds the streams one after another, not interleaved. With 3 channels and
    // 2880 floats, n is 960 and stream 1 is items 960 to 1919. With the mean there is a single
    // stream that takes the whole file.
    const size_t nout = mean ? 1 : size_t(nchan);
    std::vector<std::vector<float>> streams;
    const size_t n = all.size() / nout;
    for (size_t k = 0; k < nout; k++)
        streams.emplace_back(all.begin() + k * n, all.begin() + (k + 1) * n);
    return streams;
}

// Repeatable pseudo-random samples: a linear congruential step modulo 2^32, cut to the low bits of
// S. Seed 1 gives 1015568748 first, which stays as it is for int32_t and becomes 22892 for
// int16_t.
template <typename S> std::vector<S> pattern(size_t n, uint32_t seed)
{
    std::vector<S> v(n);
    uint32_t x = seed;
    for (auto& s : v) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<S>(x);
    }
    return v;
}

// One PCM definition for the extra text of alsa_home, which replaces @DIR@ by the scratch
// directory. The device reads DEV.raw there, so a test writes its samples under that name. Each
// definition ends its own line, so several can be joined.
std::string test_device(const std::string& dev, const std::string& fields)
{
    return "pcm." + dev + " { type sxtest file \"@DIR@/" + dev + ".raw\" " + fields + " }\n";
}

TEST(AlsaSource, S32FramesBecomeScaledFloats)
{
    alsa_home home;
    std::vector<int32_t> samples = pattern<int32_t>(3 * 1000, 1);
    // Spelled as a difference because 2147483648 does not fit an int, so the negated literal would
    // have a wider type.
    samples[0] = -2147483647 - 1; // -1.0
    samples[1] = 2147483647;
    home.write("in.raw", sxtest::bytes_of(samples));
    auto src = audio_make_source(48000, "sxfile_in");
    ASSERT_TRUE(src->check_topology(0, 3));
    // The source's output multiple is taken as the device period, and the call sizes below are
    // chosen around it.
    const int period = src->output_multiple();
    std::vector<std::vector<float>> got(3);
    // Calls of one period and more each read one period; a shorter call
    // reads only what it asked for.
    std::vector<std::vector<float>> part;
    ASSERT_EQ(period, sxtest::call_source_work(src, part, 3, 3 * period));
    for (int k = 0; k < 3; k++)
        got[k] = part[k];
    ASSERT_EQ(17, sxtest::call_source_work(src, part, 3, 17));
    for (int k = 0; k < 3; k++)
        got[k].insert(got[k].end(), part[k].begin(), part[k].end());
    // One period plus 17 frames were read, so the oracle gets just that much of the file: 3
    // channels of 4 bytes per frame. For a period of 480, n is 497 and 5964 bytes are kept.
    const size_t n = got[0].size();
    std::vector<char> consumed = sxtest::bytes_of(samples);
    consumed.resize(n * 3 * 4);
    EXPECT_EQ(expected_streams(consumed, 3, "s32", false), got);
    EXPECT_EQ(-1.0f, got[0][0]);
}

// The samples are interleaved, so the two extremes set below land in the first item of different
// outputs: 32767 / 32768 = 0.999969482421875 on output 0 and -32768 / 32768 = -1 on output 1.
TEST(AlsaSource, S16FramesBecomeScaledFloats)
{
    alsa_home home(test_device("dev", "formats \"s16\""));
    std::vector<int16_t> samples = pattern<int16_t>(2 * 960, 2);
    samples[0] = 32767;
    samples[1] = -32768;
    home.write("dev.raw", sxtest::bytes_of(samples));
    auto src = audio_make_source(48000, "dev");
    ASSERT_TRUE(src->check_topology(0, 2));
    std::vector<std::vector<float>> got, part;
    got.resize(2);
    // A call may return less than it was asked for, so the loop collects until all 960 frames are
    // there. The assertion ends the test on a zero or negative result, which would otherwise keep
    // the loop going or spoil the resize.
    while (got[0].size() < 960) {
        ASSERT_LT(0, sxtest::call_source_work(src, part, 2, 960 - int(got[0].size())));
        for (int k = 0; k < 2; k++)
            got[k].insert(got[k].end(), part[k].begin(), part[k].end());
    }
    EXPECT_EQ(expected_streams(sxtest::bytes_of(samples), 2, "s16", false), got);
    EXPECT_EQ(0.999969482421875f, got[0][0]);
    EXPECT_EQ(-1.0f, got[1][0]);
}

// The device takes no fewer than two channels, yet the source has to offer one output and fill it
// with the mean of both. The first three frames are set by hand to pin down rounding and range,
// and the oracle checks the rest.
TEST(AlsaSource, OneOutputOfAStereoOnlyDeviceCarriesTheTruncatedMean)
{
    for (const char* fmt : {"s16", "s32"}) {
        alsa_home home(test_device("dev", std::string("channels_min 2 formats \"") +
                                              (std::string(fmt) == "s16" ? "s16" : "s16s32") +
                                              "\""));
        std::vector<char> bytes;
        std::vector<float> edge;
        if (std::string(fmt) == "s16") {
            std::vector<int16_t> s = pattern<int16_t>(2 * 480, 3);
            // The mean is cut toward zero: (100 + 201) / 2 gives 150, and (-1 - 2) / 2 gives -1
            // where rounding down would give -2. The third frame sums to 65534, beyond 16 bits,
            // and must still come out as 32767.
            s[0] = 100;
            s[1] = 201;
            s[2] = -1;
            s[3] = -2;
            s[4] = 32767;
            s[5] = 32767;
            bytes = sxtest::bytes_of(s);
            edge = {150.0f / 32768.0f, -1.0f / 32768.0f, 32767.0f / 32768.0f};
        } else {
            std::vector<int32_t> s = pattern<int32_t>(2 * 480, 4);
            // Both the first and the second sum exceed 32 bits signed. 2^30 + 2^30 must give 2^30,
            // which scales to 0.5. 2147483647 has no exact float, so its scaled value rounds to
            // 1.0.
            s[0] = 1 << 30;
            s[1] = 1 << 30;
            s[2] = 2147483647;
            s[3] = 2147483647;
            s[4] = -2147483647 - 1;
            s[5] = -2147483647 - 1;
            bytes = sxtest::bytes_of(s);
            edge = {0.5f, 1.0f, -1.0f};
        }
        home.write("dev.raw", bytes);
        auto src = audio_make_source(48000, "dev");
        // One stream has to be allowed although the device itself starts at two channels.
        EXPECT_EQ(1, src->output_signature()->min_stream_count());
        ASSERT_TRUE(src->check_topology(0, 1));
        std::vector<std::vector<float>> got;
        ASSERT_EQ(480, sxtest::call_source_work(src, got, 1, 480));
        EXPECT_EQ(expected_streams(bytes, 2, fmt, true), got) << fmt;
        EXPECT_EQ(edge, std::vector<float>(got[0].begin(), got[0].begin() + 3)) << fmt;
    }
}

// Six calls of 480 frames read 2880 mono frames, well past the overrun set at 960 and within the
// 4800 in the file. Each call must still deliver its 480 items, and the marker must show up a
// single time.
TEST(AlsaSource, AnOverrunIsMarkedOnceAndCaptureGoesOn)
{
    alsa_home home(test_device("dev", "xrun_after 960 formats \"s16\""));
    std::vector<int16_t> samples = pattern<int16_t>(4800, 5);
    home.write("dev.raw", sxtest::bytes_of(samples));
    auto src = audio_make_source(48000, "dev");
    ASSERT_TRUE(src->check_topology(0, 1));
    std::vector<std::vector<float>> part;
    // A failed assertion in the lambda leaves just the lambda, so the captured text is still
    // compared afterwards.
    std::string err = sxtest::stderr_of([&] {
        for (int i = 0; i < 6; i++)
            ASSERT_EQ(480, sxtest::call_source_work(src, part, 1, 480));
    });
    EXPECT_EQ("aO", err);
}

TEST(AlsaSource, FailuresReportAndThrowOrFinish)
{
    alsa_home home(test_device("mmaponly", "mmap_only 1") +
                   test_device("dev", "xrun_after 480 fail_prepare 1"));
    std::string what;
    std::string err = sxtest::stderr_of([&] {
        what =
            sxtest::error_text<std::runtime_error>([] { audio_make_source(48000, "nosuchpcm"); });
    });
    EXPECT_EQ("audio_alsa_source", what);
    // This message is searched for, so other text on the error stream does not matter here. The
    // two messages further down are compared whole.
    EXPECT_NE(std::string::npos,
              err.find("audio_alsa_source[nosuchpcm]: No such file or directory\n"));
    err = sxtest::stderr_of([&] {
        what = sxtest::error_text<std::runtime_error>([] { audio_make_source(48000, "mmaponly"); });
    });
    EXPECT_EQ("audio_alsa_source", what);
    EXPECT_EQ("audio_alsa_source[mmaponly]: failed to set access mask: Invalid argument\n", err);

    auto src = audio_make_source(48000, "dev");
    ASSERT_TRUE(src->check_topology(0, 1));
    std::vector<std::vector<float>> part;
    // The overrun may show in the first call or in the one after it, so the second call is made
    // just when the first delivered data. Either way the last result has to be the finish code,
    // with the overrun marker printed before the error message.
    int r = 0;
    err = sxtest::stderr_of([&] {
        r = sxtest::call_source_work(src, part, 1, 480);
        if (r > 0)
            r = sxtest::call_source_work(src, part, 1, 480);
    });
    EXPECT_EQ(SX_WORK_FINISHED, r);
    EXPECT_EQ("aOaudio_alsa_source[dev]: snd_pcm_prepare failed. Can't recover from overrun: "
              "Input/output error\n",
              err);
}

// The first call takes 480 stereo frames. Checking the same count again must not disturb the
// stream, and the change to three channels must go on where the stereo read stopped.
TEST(AlsaSource, RevalidatingForAnotherCountReconfigures)
{
    alsa_home home(test_device("dev", "formats \"s16\""));
    std::vector<int16_t> samples = pattern<int16_t>(2 * 480 + 3 * 480, 6);
    home.write("dev.raw", sxtest::bytes_of(samples));
    auto src = audio_make_source(48000, "dev");
    ASSERT_TRUE(src->check_topology(0, 2));
    std::vector<std::vector<float>> part;
    ASSERT_EQ(480, sxtest::call_source_work(src, part, 2, 480));
    ASSERT_TRUE(src->check_topology(0, 2));
    ASSERT_TRUE(src->check_topology(0, 3));
    ASSERT_EQ(480, sxtest::call_source_work(src, part, 3, 480));
    const std::vector<char> all = sxtest::bytes_of(samples);
    // The stereo part took 480 frames of 2 samples of 2 bytes, so the three-channel data starts at
    // byte 1920. A lost or repeated sample would shift the channels and fail the comparison. By
    // now part holds the second call's output alone.
    std::vector<char> rest(all.begin() + 2 * 480 * 2, all.end());
    EXPECT_EQ(expected_streams(rest, 3, "s16", false), part);
}

// Runs each test under the scheduler named by its parameter. The variable is set before the test
// body builds its top block and is removed afterwards, also when an assertion failed.
class AlsaSourceGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(AlsaSourceGraph, FloatsDoNotDependOnCallSizes)
{
    alsa_home home;
    std::vector<int32_t> samples = pattern<int32_t>(2 * 480 * 6, 7);
    home.write("in.raw", sxtest::bytes_of(samples));
    const auto want = expected_streams(sxtest::bytes_of(samples), 2, "s32", false);
    // Limits below and above the 480-frame blocks used elsewhere. Each round opens a new source,
    // which reads in.raw from its start, so all rounds are compared with the same 2880 items per
    // channel.
    for (int max_items : {1, 7, 100000}) {
        auto tb = sx_make_top_block("top");
        auto src = audio_make_source(48000, "sxfile_in");
        auto sink0 = sx_make_vector_sink_f(1);
        auto sink1 = sx_make_vector_sink_f(1);
        // The source never ends: the heads end the graph.
        auto head0 = sx_make_head(sizeof(float), want[0].size());
        auto head1 = sx_make_head(sizeof(float), want[1].size());
        tb->connect(src, 0, head0, 0);
        tb->connect(src, 1, head1, 0);
        tb->connect(head0, 0, sink0, 0);
        tb->connect(head1, 0, sink1, 0);
        tb->run(max_items);
        EXPECT_EQ(want[0], sink0->data()) << max_items;
        EXPECT_EQ(want[1], sink1->data()) << max_items;
    }
}

// "TPB" and "STS" are the values SX_SCHEDULER takes, one run of the suite for each.
INSTANTIATE_TEST_SUITE_P(Schedulers, AlsaSourceGraph, ::testing::Values("TPB", "STS"));

} // namespace
