// The JACK sink and source against a JACK server that the test starts.

#include "audio_fixture.h"
#include "jack_fixture.h"

#include <audio_jack_sink.h>
#include <audio_jack_source.h>
#include <audio_registry.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <child_process.h>
#include <error_text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using sxtest::jack_probe;
using sxtest::jack_server;

// Nonzero, exactly representable values 1, 2, 3, ... scaled down.
std::vector<float> ramp(size_t n)
{
    std::vector<float> v(n);
    // Dividing by a power of two changes only the exponent, so the tests can compare samples with
    // ==. Counting from i + 1 keeps zero free to mean silence. The longest ramp here, 256 * 400
    // samples, ends at 102400 / 65536 = 1.5625, above full scale.
    for (size_t i = 0; i < n; i++)
        v[i] = float(i + 1) / 65536.0f;
    return v;
}

// The recorded cycles without the silent ones, back to back.
std::vector<float> sound_of(const std::vector<std::vector<float>>& cycles)
{
    std::vector<float> out;
    // A cycle is kept or left out whole. One nonzero sample keeps its zeros too, so a half-filled
    // cycle would show up as a difference.
    for (const auto& c : cycles)
        if (std::any_of(c.begin(), c.end(), [](float x) { return x != 0.0f; }))
            out.insert(out.end(), c.begin(), c.end());
    return out;
}

// Every period-long cycle of a recording that starts on a cycle boundary
// is silence or a contiguous piece of ramp(), each later than the last.
// Sets `sound` when some cycle holds ramp samples.
void check_cycles(const std::vector<float>& got, size_t period, bool& sound)
{
    // Holds the last ramp sample seen. Silent cycles leave it alone, so the order is checked
    // across gaps as well.
    float last = 0.0f;
    sound = false;
    // Samples after the last whole period are not looked at. An ASSERT that fails in here returns
    // from this function only, and gtest allows ASSERT only in void functions, which is why the
    // result goes out through a reference.
    for (size_t at = 0; at + period <= got.size(); at += period) {
        if (got[at] == 0.0f) {
            for (size_t i = 0; i < period; i++)
                ASSERT_EQ(0.0f, got[at + i]) << at + i;
            continue;
        }
        sound = true;
        ASSERT_LT(last, got[at]) << at;
        // Recovers the integer behind the first sample: 257 / 65536 gives 257, and the rest of the
        // cycle must then be 258, 259 and so on. The ramp may be entered at any point, but a cycle
        // may not have a gap inside it.
        const float start = got[at] * 65536.0f;
        for (size_t i = 0; i < period; i++)
            ASSERT_EQ((start + float(i)) / 65536.0f, got[at + i]) << at + i;
        last = got[at + period - 1];
    }
}

class JackBackend : public ::testing::Test {
  protected:
    void SetUp() override { d_prefs.set("audio", "audio_module", "jack"); }
    sxtest::test_prefs d_prefs;
};

TEST_F(JackBackend, ClientsAndPortsAreNamedAndTyped)
{
    // The server is declared first so that it is destroyed last, after the blocks and the probe
    // that are its clients.
    jack_server server(256);
    jack_probe probe;
    auto sink = audio_make_sink(48000);
    auto source = audio_make_source(48000);
    EXPECT_EQ("audio_jack_sink", sink->name());
    EXPECT_EQ("audio_jack_source", source->name());
    // The lookup goes through the probe's own client, so it sees the ports as the server publishes
    // them to others.
    jack_port_t* out = jack_port_by_name(probe.client(), "sx_sink:out");
    jack_port_t* in = jack_port_by_name(probe.client(), "sx_source:in");
    ASSERT_NE(nullptr, out);
    ASSERT_NE(nullptr, in);
    EXPECT_STREQ("32 bit float mono audio", jack_port_type(out));
    EXPECT_STREQ("32 bit float mono audio", jack_port_type(in));
    EXPECT_TRUE(jack_port_flags(out) & JackPortIsOutput);
    EXPECT_TRUE(jack_port_flags(in) & JackPortIsInput);
    // The blocks take their output multiple from the server's period, which the constructor above
    // sets to 256.
    EXPECT_EQ(256, sink->output_multiple());
    EXPECT_EQ(256, source->output_multiple());
    EXPECT_EQ(1, sink->input_signature()->min_stream_count());
    EXPECT_EQ(1, sink->input_signature()->max_stream_count());
    EXPECT_EQ(1, source->output_signature()->max_stream_count());
}

TEST_F(JackBackend, PreferencesNameTheClients)
{
    // A period other than the 256 of the other tests shows that the output multiple checked below
    // follows the server.
    jack_server server(1024);
    // Both names must be set before the blocks are made, since the factories get only a rate here.
    // The client name becomes the part of the port name before the colon.
    d_prefs.set("audio_jack", "default_output_device", "mysink");
    d_prefs.set("audio_jack", "default_input_device", "mysource");
    jack_probe probe;
    auto sink = audio_make_sink(48000);
    auto source = audio_make_source(48000);
    EXPECT_NE(nullptr, jack_port_by_name(probe.client(), "mysink:out"));
    EXPECT_NE(nullptr, jack_port_by_name(probe.client(), "mysource:in"));
    EXPECT_EQ(1024, source->output_multiple());
}

TEST_F(JackBackend, SinkNeedsExactlyOneInputAndStaysInactiveOtherwise)
{
    jack_server server(256);
    jack_probe probe;
    auto sink = audio_make_sink(48000);
    EXPECT_FALSE(sink->check_topology(2, 0));
    EXPECT_FALSE(sink->check_topology(0, 0));
    // An inactive client's port cannot be connected.
    EXPECT_FALSE(probe.connect("sx_sink:out", "sxprobe:rec"));
    // Accepting the topology is what activates the client: the same connect fails just before this
    // call and succeeds just after it.
    EXPECT_TRUE(sink->check_topology(1, 0));
    EXPECT_TRUE(probe.connect("sx_sink:out", "sxprobe:rec"));
}

TEST_F(JackBackend, AStarvedSinkPlaysSilenceAndMarksEveryCycle)
{
    jack_server server(256);
    jack_probe probe;
    auto sink = audio_make_sink(48000);
    // Capturing starts before check_topology(), because cycles without input begin as soon as the
    // client is active.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(sink->check_topology(1, 0));
    ASSERT_TRUE(probe.connect("sx_sink:out", "sxprobe:rec"));
    const size_t start = probe.recorded().size();
    EXPECT_TRUE(probe.wait_for([&](const auto& r) { return r.size() >= start + 8; }));
    // The sink goes before the captured text is fetched, so that no marker is written after the
    // capture ends.
    sink.reset();
    std::string err = testing::internal::GetCapturedStderr();
    // Each marker is two characters, so eight starved cycles leave at least 16. An odd length
    // would mean that something else was printed.
    EXPECT_LE(8u, err.size() / 2);
    EXPECT_EQ(0u, err.size() % 2);
    for (size_t i = 0; i + 1 < err.size(); i += 2)
        ASSERT_EQ("jU", err.substr(i, 2));
    auto rec = probe.recorded();
    for (size_t i = start; i < rec.size(); i++)
        ASSERT_EQ(std::vector<float>(256, 0.0f), rec[i]);
}

TEST_F(JackBackend, NoServerIsReportedAndThrows)
{
    // No server runs in this test. The first variable names a server that does not exist, and the
    // second keeps the JACK library from starting one itself.
    sxtest::scoped_env env;
    env.set("JACK_DEFAULT_SERVER", "sxtest-no-such-server");
    env.set("JACK_NO_START_SERVER", "1");
    std::string what;
    // The exception carries only the block's name; the reason goes to stderr. The text is searched
    // rather than compared whole because the JACK library may print lines of its own.
    std::string err = sxtest::stderr_of(
        [&] { what = sxtest::error_text<std::runtime_error>([] { audio_make_sink(48000); }); });
    EXPECT_EQ("audio_jack_sink", what);
    EXPECT_NE(std::string::npos, err.find("audio_jack_sink[sx_sink]: jack server not running?\n"))
        << err;
    err = sxtest::stderr_of(
        [&] { what = sxtest::error_text<std::runtime_error>([] { audio_make_source(48000); }); });
    EXPECT_EQ("audio_jack_source", what);
    EXPECT_NE(std::string::npos,
              err.find("audio_jack_source[sx_source]: jack server not running?\n"))
        << err;
}

TEST_F(JackBackend, AnotherRateIsReportedAndTheServerRateUsed)
{
    jack_server server(256, 48000);
    audio_sink_sptr sink;
    audio_source_sptr source;
    std::string err = sxtest::stderr_of([&] {
        // One rate lies below the server's 48000 and one above. Both blocks are still made, with a
        // message instead of an exception.
        sink = audio_make_sink(44100);
        source = audio_make_source(96000);
    });
    EXPECT_NE(std::string::npos, err.find("audio_jack_sink[sx_sink]: unable to support sampling "
                                          "rate 44100\n  card requested 48000 instead.\n"))
        << err;
    EXPECT_NE(std::string::npos, err.find("audio_jack_source[sx_source]: unable to support "
                                          "sampling rate 96000\n  card requested 48000 instead.\n"))
        << err;
}

TEST_F(JackBackend, SourceDeliversAtMostOnePeriodPerCallInOrder)
{
    jack_server server(256);
    // The probe plays from the moment it is active, before it is connected, so the beginning of
    // the ramp is lost. 400 periods leave plenty for the 20 collected below.
    jack_probe probe(ramp(256 * 400));
    auto source = audio_make_source(48000);
    ASSERT_TRUE(source->check_topology(0, 1));
    ASSERT_TRUE(probe.connect("sxprobe:play", "sx_source:in"));
    std::vector<float> got;
    std::vector<std::vector<float>> out;
    while (got.size() < 256 * 20) {
        // Asking for 1000 items, more than three periods, must still give between 1 and 256.
        int r = sxtest::call_source_work(source, out, 1, 1000);
        ASSERT_GE(256, r);
        ASSERT_LT(0, r);
        got.insert(got.end(), out[0].begin(), out[0].end());
    }
    // The ramp arrives in whole cycles and in order.
    bool sound = false;
    check_cycles(got, 256, sound);
    EXPECT_TRUE(sound);
    // A short call takes only what it asked for.
    EXPECT_EQ(7, sxtest::call_source_work(source, out, 1, 7));
}

TEST_F(JackBackend, AnUndrainedSourceDropsAndMarksCycles)
{
    jack_server server(256);
    auto source = audio_make_source(48000);
    testing::internal::CaptureStderr();
    // This activates the client, and nothing calls the block's work afterwards, so its ring can
    // only fill.
    ASSERT_TRUE(source->check_topology(0, 1));
    // 16 periods of ring: after about 15 cycles every cycle is dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    source.reset();
    std::string err = testing::internal::GetCapturedStderr();
    // How many cycles are dropped depends on timing, so one marker is enough.
    ASSERT_LE(2u, err.size());
    for (size_t i = 0; i + 1 < err.size(); i += 2)
        ASSERT_EQ("jO", err.substr(i, 2));
}

TEST_F(JackBackend, AServerShutdownEndsTheGraph)
{
    jack_server server(256);
    auto tb = sx_make_top_block("top");
    auto sink = audio_make_sink(48000);
    tb->connect(sx_make_vector_source_f(ramp(256), true, 1), 0, sink, 0);
    testing::internal::CaptureStderr();
    tb->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.kill_now();
    // Nobody calls stop(), so wait() returns only if the graph ends by itself once the server is
    // gone. Otherwise the test hangs here rather than failing.
    tb->wait();
    testing::internal::GetCapturedStderr();
}

TEST_F(JackBackend, StoppingTheGraphEndsAWaitingSource)
{
    jack_server server(256);
    auto tb = sx_make_top_block("top");
    auto source = audio_make_source(48000);
    tb->connect(source, 0, sx_make_null_sink(sizeof(float)), 0);
    tb->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string err = sxtest::stderr_of([&] {
        // Both calls must return although the source has no end of its own.
        tb->stop();
        tb->wait();
    });
    EXPECT_EQ(std::string::npos, err.find("thread[")) << err;
}

// The clients of the previous round are gone before new ones come.
void settle(jack_server& server)
{
    // JACK renames a new client whose name is still taken, and connecting by the fixed port names
    // would then miss it.
    for (const char* c : {"sxprobe", "sxctl", "sx_sink", "sx_source"})
        server.wait_client_gone(c);
}

class JackGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override
    {
        // Set before the test body builds a graph, so that the parameter can choose the scheduler.
        setenv("SX_SCHEDULER", GetParam(), 1);
        d_prefs.set("audio", "audio_module", "jack");
    }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
    sxtest::test_prefs d_prefs;
};

TEST_P(JackGraph, SamplesPassBitExactWhateverTheCallSizes)
{
    jack_server server(256);
    // 24 whole periods, so the last cycle needs no zeros as filling and sound_of() can give back
    // exactly this data.
    const std::vector<float> data = ramp(256 * 24);
    // 7 does not divide 256, so calls of that size straddle period boundaries.
    for (int max_items : {100000, 1, 7}) {
        settle(server);
        jack_probe probe;
        auto sink = audio_make_sink(48000);
        // The topology is accepted by hand so that the port can be connected before the graph
        // runs. Samples played before that would not be recorded.
        ASSERT_TRUE(sink->check_topology(1, 0));
        ASSERT_TRUE(probe.connect("sx_sink:out", "sxprobe:rec"));
        auto tb = sx_make_top_block("top");
        tb->connect(sx_make_vector_source_f(data, false, 1), 0, sink, 0);
        testing::internal::CaptureStderr();
        tb->run(max_items);
        // The recording is written by another process and can lag behind run(), so the test waits
        // until all the sound has arrived.
        EXPECT_TRUE(
            probe.wait_for([&](const auto& r) { return sound_of(r).size() >= data.size(); }));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(data, sound_of(probe.recorded())) << max_items;
    }
    // And through the source: what the probe plays arrives in order.
    for (int max_items : {100000, 1, 7}) {
        // On a loaded machine the ramp may play out before the graph takes
        // its first cycle: such a run, all silence, is repeated.
        bool sound = false;
        for (int attempt = 0; attempt < 4 && !sound; attempt++) {
            settle(server);
            jack_probe probe(data);
            auto source = audio_make_source(48000);
            ASSERT_TRUE(source->check_topology(0, 1));
            ASSERT_TRUE(probe.connect("sxprobe:play", "sx_source:in"));
            auto tb = sx_make_top_block("top");
            // The source never ends by itself; the head stops the run after 40 periods, more than
            // the 24 of the ramp.
            auto head = sx_make_head(sizeof(float), 256 * 40);
            auto vsink = sx_make_vector_sink_f(1);
            tb->connect(source, 0, head, 0);
            tb->connect(head, 0, vsink, 0);
            testing::internal::CaptureStderr();
            tb->run(max_items);
            testing::internal::GetCapturedStderr();
            // Cycles the graph did not take in time are dropped whole: every
            // cycle delivered is silence or a piece of the ramp, in order.
            check_cycles(vsink->data(), 256, sound);
        }
        EXPECT_TRUE(sound) << max_items;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, JackGraph, ::testing::Values("TPB", "STS"));

} // namespace
