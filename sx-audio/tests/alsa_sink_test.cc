// The ALSA sink on real ALSA: file and null devices and the scripted test
// device of the scratch .asoundrc.

#include "audio_fixture.h"

#include <audio_alsa_sink.h>
#include <audio_registry.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using sxtest::alsa_home;

// The device bytes that the oracle expects for the given streams.
std::vector<char> expected_bytes(const std::vector<std::vector<float>>& streams,
                                 const std::string& fmt)
{
    // The streams go to the oracle one after the other, all of the first and then all of the
    // second, together with their count; the interleaving is left to the script.
    std::vector<float> all;
    for (const auto& s : streams)
        all.insert(all.end(), s.begin(), s.end());
    const std::string in = sxtest::test_file_tag() + "_in.f32";
    const std::string out = sxtest::test_file_tag() + "_out.raw";
    sxtest::write_vector(in, all);
    sxtest::run_oracle("audio_samples.py", "sink '" + sxtest::data_dir() + "/" + in + "' " +
                                               std::to_string(streams.size()) + " " + fmt + " " +
                                               out);
    std::vector<char> bytes = sxtest::read_vector<char>(out);
    // Both files go after each call, since some tests ask for expected bytes more than once.
    std::remove((sxtest::data_dir() + "/" + in).c_str());
    std::remove((sxtest::data_dir() + "/" + out).c_str());
    return bytes;
}

// Edge values and a ramp over [-1, 1].
std::vector<float> test_signal(size_t n, float phase = 0.0f)
{
    // The first six samples are the same for every phase; from index 6 on the ramp starts near
    // -0.988 at phase 0 and repeats after 997 samples. That length shares no factor with a period
    // of 480, so a lost or repeated period shows in the bytes. Different phases make swapped
    // channels show as well.
    std::vector<float> v = {1.0f, -1.0f, 0.5f, -0.5f, 0.0f, 0.25f};
    for (size_t i = v.size(); i < n; i++)
        v.push_back(-1.0f + 2.0f * std::fmod(float(i) / 997.0f + phase, 1.0f));
    v.resize(n);
    return v;
}

// Takes the device first, so that tests can leave blocking and the rate of 48000 at their
// defaults.
audio_sink_sptr make_sink(const std::string& dev, bool ok_to_block = true, int rate = 48000)
{
    return audio_make_sink(rate, dev, ok_to_block);
}

// The lines the test device wrote at each prepare: rate, channels, period
// size, buffer size, format.
struct pcm_params {
    unsigned rate = 0, channels = 0;
    unsigned long period_size = 0, buffer_size = 0;
    std::string format;
};
// Gives one entry per prepare, in order, so the size of the result counts the prepares. A missing
// file gives an empty vector, on which the callers' at(0) throws instead of reading past the end.
std::vector<pcm_params> read_params(const alsa_home& home)
{
    std::ifstream in(home.path("params.txt"));
    std::vector<pcm_params> out;
    pcm_params p;
    while (in >> p.rate >> p.channels >> p.period_size >> p.buffer_size >> p.format)
        out.push_back(p);
    return out;
}

// A test-device definition named dev with the given fields, writing its
// data to @DIR@/<dev>.raw and its parameters to @DIR@/params.txt.
std::string test_device(const std::string& dev, const std::string& fields)
{
    return "pcm." + dev + " { type sxtest file \"@DIR@/" + dev +
           ".raw\" params_file \"@DIR@/params.txt\" " + fields + " }\n";
}

TEST(AlsaSink, WritesS32FramesOfEveryInputInterleaved)
{
    alsa_home home;
    for (size_t nchan : {1u, 2u, 3u}) {
        // Clears the output of the previous channel count, so that the comparison below covers
        // this sink's bytes alone.
        std::remove(home.path("file.raw").c_str());
        auto sink = make_sink("sxfile");
        EXPECT_TRUE(sink->check_topology(int(nchan), 0));
        std::vector<std::vector<float>> streams;
        for (size_t c = 0; c < nchan; c++)
            streams.push_back(test_signal(2000, 0.3f * c));
        // Whole periods, then a count that ends in a short period.
        const int period = sink->output_multiple();
        // With periods of 480 frames this call takes 960, and the next gets the remaining 1040,
        // which are two periods and 80 frames.
        ASSERT_EQ(2 * period, sxtest::call_sink_work(sink, streams, 2 * period));
        std::vector<std::vector<float>> rest;
        for (auto& s : streams)
            rest.push_back(std::vector<float>(s.begin() + 2 * period, s.end()));
        ASSERT_EQ(int(2000 - 2 * period),
                  sxtest::call_sink_work(sink, rest, int(2000 - 2 * period)));
        // The file is read only after the sink is released, so that anything written while it
        // shuts down is included.
        sink.reset();
        EXPECT_EQ(expected_bytes(streams, "s32"), home.read("file.raw")) << nchan;
    }
}

TEST(AlsaSink, NullDeviceTakesEveryPeriod)
{
    alsa_home home;
    auto sink = make_sink("sxnull");
    ASSERT_TRUE(sink->check_topology(2, 0));
    std::vector<std::vector<float>> s = {test_signal(4800), test_signal(4800)};
    EXPECT_EQ(4800, sxtest::call_sink_work(sink, s, 4800));
}

TEST(AlsaSink, SixteenBitDeviceGetsSaturatedS16)
{
    alsa_home home(test_device("s16dev", "formats \"s16\""));
    auto sink = make_sink("s16dev");
    ASSERT_TRUE(sink->check_topology(2, 0));
    std::vector<float> a = test_signal(1500);
    std::vector<float> b = test_signal(1500, 0.5f);
    // Beyond full scale saturates instead of wrapping.
    a[10] = 1.5f;
    a[11] = -1.5f;
    b[12] = 100.0f;
    b[13] = -100.0f;
    ASSERT_EQ(1500, sxtest::call_sink_work(sink, {a, b}, 1500));
    sink.reset();
    std::vector<char> got = home.read("s16dev.raw");
    EXPECT_EQ(expected_bytes({a, b}, "s16"), got);
    // With two interleaved channels, sample i of a is at 2i and sample i of b at 2i + 1: a[10] is
    // v[20] and b[13] is v[27], the last index used, hence the size check for 28.
    std::vector<int16_t> v = sxtest::values_of<int16_t>(got);
    ASSERT_GE(v.size(), 28u);
    EXPECT_EQ(32767, v[0]);  // +1.0
    // The scale is 32767, so -1.0 gives -32767 and only saturated input reaches -32768. For 0.5
    // the product 16383.5 is cut to 16383.
    EXPECT_EQ(-32767, v[2]); // -1.0
    EXPECT_EQ(16383, v[4]);  // 0.5
    EXPECT_EQ(32767, v[20]); // 1.5
    EXPECT_EQ(-32768, v[22]);
    EXPECT_EQ(32767, v[25]);
    EXPECT_EQ(-32768, v[27]);
    EXPECT_EQ("S16_LE", read_params(home).at(0).format);
}

TEST(AlsaSink, ThirtyTwoBitEdgeValues)
{
    alsa_home home;
    auto sink = make_sink("sxfile");
    ASSERT_TRUE(sink->check_topology(1, 0));
    std::vector<float> a = {1.0f, -1.0f, 0.5f, 1.5f, -1.5f};
    ASSERT_EQ(5, sxtest::call_sink_work(sink, {a}, 5));
    sink.reset();
    // At this scale 1.0 gives 2^31, one above the largest value, and saturates to 2147483647,
    // while -1.0 gives exactly the smallest. The smallest is written as a difference because
    // 2147483648 does not fit an int.
    EXPECT_EQ((std::vector<int32_t>{2147483647, -2147483647 - 1, 1073741824, 2147483647,
                                    -2147483647 - 1}),
              sxtest::values_of<int32_t>(home.read("file.raw")));
}

TEST(AlsaSink, OneInputOnAStereoOnlyDevicePlaysOnBothChannels)
{
    alsa_home home(test_device("stereo", "channels_min 2 channels_max 8"));
    auto sink = make_sink("stereo");
    // One input is allowed although the device needs at least two channels; the upper limit is the
    // device's own.
    EXPECT_EQ(1, sink->input_signature()->min_stream_count());
    EXPECT_EQ(8, sink->input_signature()->max_stream_count());
    ASSERT_TRUE(sink->check_topology(1, 0));
    std::vector<float> a = test_signal(1000);
    ASSERT_EQ(1000, sxtest::call_sink_work(sink, {a}, 1000));
    sink.reset();
    EXPECT_EQ(2u, read_params(home).at(0).channels);
    // The device got two channels for the one input, and the expected bytes hold that input in
    // both.
    EXPECT_EQ(expected_bytes({a, a}, "s32"), home.read("stereo.raw"));

    // Two inputs go to their own channels.
    std::remove(home.path("stereo.raw").c_str());
    sink = make_sink("stereo");
    ASSERT_TRUE(sink->check_topology(2, 0));
    std::vector<float> b = test_signal(1000, 0.5f);
    ASSERT_EQ(1000, sxtest::call_sink_work(sink, {a, b}, 1000));
    sink.reset();
    EXPECT_EQ(expected_bytes({a, b}, "s32"), home.read("stereo.raw"));
}

// The counterpart of the stereo-only case: a device that can open with one channel gets exactly
// one, and the signature allows no second input.
TEST(AlsaSink, OneChannelMinimumIsNotDuplicated)
{
    alsa_home home(test_device("mono", "channels_min 1 channels_max 1"));
    auto sink = make_sink("mono");
    EXPECT_EQ(1, sink->input_signature()->min_stream_count());
    EXPECT_EQ(1, sink->input_signature()->max_stream_count());
    ASSERT_TRUE(sink->check_topology(1, 0));
    EXPECT_EQ(1u, read_params(home).at(0).channels);
}

TEST(AlsaSink, ChannelMaximumIsLimitedTo1000)
{
    alsa_home home;
    auto sink = make_sink("sxnull");
    EXPECT_EQ(1000, sink->input_signature()->max_stream_count());
}

TEST(AlsaSink, PeriodPreferencesAreRaisedToTheirFloors)
{
    // NaN and infinities are no durations: they take the floor as well.
    for (const char* period_time : {"0", "nan", "inf", "-inf"}) {
        SCOPED_TRACE(period_time);
        alsa_home home(test_device("dev", ""));
        sxtest::test_prefs prefs;
        prefs.set("audio_alsa", "nperiods", "1");
        prefs.set("audio_alsa", "period_time", period_time);
        auto sink = make_sink("dev");
        ASSERT_TRUE(sink->check_topology(1, 0));
        pcm_params p = read_params(home).at(0);
        EXPECT_EQ(48u, p.period_size); // 1 ms at 48000
        EXPECT_EQ(48, sink->output_multiple());
        // The preference asked for a single period, and the device was given two.
        EXPECT_EQ(2u, p.buffer_size / p.period_size);
    }
}

TEST(AlsaSink, PeriodCountMovesIntoTheDeviceRangeKeepingTheBufferDuration)
{
    alsa_home home(test_device("dev", "periods_min 2 periods_max 3"));
    auto sink = make_sink("dev");
    ASSERT_TRUE(sink->check_topology(1, 0));
    // The full 40 ms divided by 3 gives 13333 us, which at 48 frames per ms is 639.98 frames.
    pcm_params p = read_params(home).at(0);
    // 4 x 10 ms becomes 3 x 13333 us, which ALSA grants as 639 or 640
    // frames at 48000.
    EXPECT_EQ(3u, p.buffer_size / p.period_size);
    EXPECT_LE(639u, p.period_size);
    EXPECT_GE(640u, p.period_size);
}

TEST(AlsaSink, AnUnsupportedRateIsReportedAndTheGrantedRateUsed)
{
    alsa_home home(test_device("dev48", "rate 48000"));
    audio_sink_sptr sink;
    // Only construction is captured, so the report has to come from there and not from
    // check_topology. The sink is declared outside the lambda because the test goes on to use it.
    std::string err = sxtest::stderr_of([&] { sink = make_sink("dev48", true, 44100); });
    EXPECT_EQ("audio_alsa_sink[dev48]: unable to support sampling rate 44100\n"
              "  card requested 48000 instead.\n",
              err);
    ASSERT_TRUE(sink->check_topology(1, 0));
    EXPECT_EQ(48000u, read_params(home).at(0).rate);
}

TEST(AlsaSink, AnUnderrunIsMarkedOnceAndNothingIsLost)
{
    // The underrun comes after 960 of the 4800 frames, so that data lies on both sides of it.
    alsa_home home(test_device("dev", "xrun_after 960"));
    auto sink = make_sink("dev");
    ASSERT_TRUE(sink->check_topology(1, 0));
    std::vector<float> a = test_signal(4800);
    std::string err =
        sxtest::stderr_of([&] { ASSERT_EQ(4800, sxtest::call_sink_work(sink, {a}, 4800)); });
    // The whole of stderr is compared, so a second mark would fail here. The byte comparison below
    // would fail if the interrupted data were skipped or written twice.
    EXPECT_EQ("aU", err);
    sink.reset();
    EXPECT_EQ(expected_bytes({a}, "s32"), home.read("dev.raw"));
}

// Same course as the underrun test, except that resuming leaves no mark: stderr must stay empty.
TEST(AlsaSink, ASuspendedDeviceIsResumedAndNothingIsLost)
{
    alsa_home home(test_device("dev", "suspend_after 960"));
    auto sink = make_sink("dev");
    ASSERT_TRUE(sink->check_topology(1, 0));
    std::vector<float> a = test_signal(4800);
    std::string err =
        sxtest::stderr_of([&] { ASSERT_EQ(4800, sxtest::call_sink_work(sink, {a}, 4800)); });
    EXPECT_EQ("", err);
    sink.reset();
    EXPECT_EQ(expected_bytes({a}, "s32"), home.read("dev.raw"));
}

TEST(AlsaSink, WorkFailuresFinishTheBlockWithTheirMessages)
{
    struct failure_case {
        const char* fields;
        const char* err;
    };
    // In the first case the underrun itself can be recovered from, but the prepare needed for it
    // fails, so the "aU" mark comes before the message. In the second the write fails with an
    // error that is no underrun.
    const failure_case cases[] = {
        {"xrun_after 480 fail_prepare 1",
         "aUaudio_alsa_sink[dev]: snd_pcm_prepare failed. Can't recover from underrun: "
         "Input/output error\n"},
        {"fail_transfer_after 480",
         "audio_alsa_sink[dev]: snd_pcm_writei failed: Input/output error\n"},
    };
    for (const failure_case& c : cases) {
        alsa_home home(test_device("dev", c.fields));
        auto sink = make_sink("dev");
        ASSERT_TRUE(sink->check_topology(1, 0));
        std::vector<float> a = test_signal(4800);
        int r = 0;
        std::string err = sxtest::stderr_of([&] { r = sxtest::call_sink_work(sink, {a}, 4800); });
        // The result is the finish code and not a count, even though both devices are set to fail
        // only after 480 frames.
        EXPECT_EQ(SX_WORK_FINISHED, r) << c.fields;
        EXPECT_EQ(c.err, err) << c.fields;
    }
}

TEST(AlsaSink, WithoutBlockingAFullDeviceDropsTheRestAndReportsAll)
{
    alsa_home home(test_device("dev", "stalled 1"));
    auto sink = make_sink("dev", false);
    ASSERT_TRUE(sink->check_topology(1, 0));
    std::vector<float> a = test_signal(48000);
    // Reporting all 48000 frames as consumed keeps the caller from offering the dropped ones
    // again.
    EXPECT_EQ(48000, sxtest::call_sink_work(sink, {a}, 48000));
    // Only the device buffer's worth went to the device.
    sink.reset();
    pcm_params p = read_params(home).at(0);
    // One channel of 32-bit samples takes 4 bytes a frame, so the file size is the buffer size in
    // frames times 4.
    EXPECT_EQ(p.buffer_size * 4, home.read("dev.raw").size());
}

TEST(AlsaSink, ConstructionFailuresReportAndThrow)
{
    alsa_home home(test_device("mmaponly", "mmap_only 1") +
                   test_device("caponly", "capture_only 1") +
                   test_device("u8only", "formats \"u8\""));
    struct failure_case {
        const char* dev;
        const char* err;
    };
    // The cases stop at successive steps of construction: opening a name that is not defined,
    // opening for playback, setting the access type and picking a format.
    const failure_case cases[] = {
        {"nosuchpcm", "audio_alsa_sink[nosuchpcm]: No such file or directory\n"},
        {"caponly", "audio_alsa_sink[caponly]: No such device\n"},
        {"mmaponly", "audio_alsa_sink[mmaponly]: failed to set access mask: Invalid argument\n"},
        {"u8only", "audio_alsa_sink[u8only]: failed to find acceptable format"},
    };
    for (const failure_case& c : cases) {
        std::string what;
        std::string err = sxtest::stderr_of(
            [&] { what = sxtest::error_text<std::runtime_error>([&] { make_sink(c.dev); }); });
        // The exception carries only the block's name; the device and the reason are on stderr.
        EXPECT_EQ("audio_alsa_sink", what) << c.dev;
        // ALSA's own diagnostics may come first.
        ASSERT_GE(err.size(), std::string(c.err).size()) << err;
        // Compares the end of the text only. The size check above must come first, as the unsigned
        // subtraction would wrap for a shorter text.
        EXPECT_EQ(c.err, err.substr(err.size() - std::string(c.err).size())) << c.dev;
    }
}

// The channel count is settled in check_topology, so a refusal there returns false with a message,
// where a failure during construction throws.
TEST(AlsaSink, RefusedChannelCountFailsValidation)
{
    alsa_home home(test_device("two", "channels_min 2 channels_max 2"));
    auto sink = make_sink("two");
    bool ok = true;
    std::string err = sxtest::stderr_of([&] { ok = sink->check_topology(3, 0); });
    EXPECT_FALSE(ok);
    EXPECT_EQ("audio_alsa_sink[two]: set_channels failed: Invalid argument\n", err);
}

TEST(AlsaSink, RevalidatingARunningDeviceKeepsItOrReconfiguresForANewCount)
{
    alsa_home home(test_device("dev", ""));
    auto sink = make_sink("dev");
    ASSERT_TRUE(sink->check_topology(2, 0));
    std::vector<float> a = test_signal(4800), b = test_signal(4800, 0.5f),
                       c = test_signal(4800, 0.25f);
    // Writing data sets the device running, which is the state the next two validations are about.
    ASSERT_EQ(4800, sxtest::call_sink_work(sink, {a, b}, 4800));
    // Running with the same count: nothing is touched (no new prepare).
    ASSERT_TRUE(sink->check_topology(2, 0));
    EXPECT_EQ(1u, read_params(home).size());
    // Another count: the device is configured anew for it, and the buffer
    // with it.
    ASSERT_TRUE(sink->check_topology(3, 0));
    ASSERT_EQ(2u, read_params(home).size());
    EXPECT_EQ(3u, read_params(home).at(1).channels);
    ASSERT_EQ(4800, sxtest::call_sink_work(sink, {a, b, c}, 4800));
    sink.reset();
    // Both configurations end up in one file: 4800 frames of two channels, 38400 bytes, followed
    // by 4800 frames of three channels, 57600 bytes.
    std::vector<char> want = expected_bytes({a, b}, "s32");
    std::vector<char> three = expected_bytes({a, b, c}, "s32");
    want.insert(want.end(), three.begin(), three.end());
    EXPECT_EQ(want, home.read("dev.raw"));
}

TEST(AlsaSink, DumpAndPickerAreVerbose)
{
    alsa_home home(test_device("dev", "formats \"s16\" channels_min 1 channels_max 2"));
    sxtest::test_prefs prefs;
    prefs.set("audio_alsa", "verbose", "true");
    // The capture spans construction and validation, so a message is found whichever of the two
    // steps prints it.
    testing::internal::CaptureStdout();
    auto sink = make_sink("dev");
    ASSERT_TRUE(sink->check_topology(1, 0));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("PCM name: dev\n")) << out;
    EXPECT_NE(std::string::npos, out.find("audio_alsa_sink[dev]: using S16_LE\n")) << out;
    EXPECT_NE(std::string::npos, out.find("audio_alsa_sink[dev]: sample resolution = 16 bits\n"))
        << out;
}

// Unlike a device that is still running, one left in the underrun state is not kept as it is, even
// though the channel count is unchanged.
TEST(AlsaSink, RevalidatingAfterAnUnderrunPreparesAndConfiguresAgain)
{
    alsa_home home(test_device("dev", "xrun_state_after 960"));
    auto sink = make_sink("dev");
    ASSERT_TRUE(sink->check_topology(1, 0));
    std::vector<float> a = test_signal(960);
    ASSERT_EQ(960, sxtest::call_sink_work(sink, {a}, 960));
    std::string err = sxtest::stderr_of([&] { ASSERT_TRUE(sink->check_topology(1, 0)); });
    EXPECT_EQ("", err);
    // The prepare of the underrun state, then the one of the new installation.
    EXPECT_EQ(3u, read_params(home).size());
    // A further 960 frames with nothing on stderr show that the device is usable again after the
    // second validation.
    err = sxtest::stderr_of([&] { ASSERT_EQ(960, sxtest::call_sink_work(sink, {a}, 960)); });
    EXPECT_EQ("", err);
}

// Graphs under the scheduler of the parameter, with several caps on the
// items per call, write the same bytes.
class AlsaSinkGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // Set before the test body runs, so the variable is in place when the graph is built; the last
    // argument replaces a value already in the environment.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

TEST_P(AlsaSinkGraph, BytesDoNotDependOnCallSizes)
{
    alsa_home home;
    // A whole number of periods (480 frames at the defaults).
    std::vector<float> a = test_signal(480 * 7), b = test_signal(480 * 7, 0.5f);
    const std::vector<char> want = expected_bytes({a, b}, "s32");
    // Caps of 1 and 7 lie far below a period of 480, and 100000 lies above the 3360 samples of a
    // whole stream.
    for (int max_items : {1, 7, 100000}) {
        std::remove(home.path("file.raw").c_str());
        {
            // The inner scope releases the graph and the sink before the file is read.
            auto tb = sx_make_top_block("top");
            auto sink = make_sink("sxfile");
            tb->connect(sx_make_vector_source_f(a, false, 1), 0, sink, 0);
            tb->connect(sx_make_vector_source_f(b, false, 1), 0, sink, 1);
            tb->run(max_items);
        }
        EXPECT_EQ(want, home.read("file.raw")) << max_items;
    }
}

// Runs the test once for each name, which SetUp passes on through SX_SCHEDULER.
INSTANTIATE_TEST_SUITE_P(Schedulers, AlsaSinkGraph, ::testing::Values("TPB", "STS"));

} // namespace
