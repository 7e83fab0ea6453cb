// The PortAudio sink and source on PortAudio's ALSA host API over the
// scratch .asoundrc, with the library's calls replaced only where it cannot
// be made to fail.

#include "audio_fixture.h"
#include "jack_fixture.h"

#include <audio_portaudio_sink.h>
#include <audio_portaudio_source.h>
#include <audio_registry.h>
#include <portaudio_calls.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <sxi_portaudio_impl.h>

#include <alsa/asoundlib.h>
#include <child_process.h>
#include <error_text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using sigmill::detail::portaudio_calls;
using sigmill::detail::portaudio_library_calls;
using sigmill::detail::set_portaudio_calls;

// Paced float devices, a file device over one of them (playing into
// pa_out.raw and recording pa_in.raw) and a capture-only device.
const char* pa_devices = R"(
pcm.papaced { type sxtest paced 1 formats "float" channels_max 8 }
pcm.pafile {
  type file slave.pcm "papaced" file "@DIR@/pa_out.raw" infile "@DIR@/pa_in.raw" format "raw"
}
pcm.pacapture { type sxtest paced 1 formats "float" capture_only 1 channels_max 2 }
)";

// Every PortAudio test: the devices above, JACK never started, the
// portaudio backend preferred, the library's calls restored after.
class PortAudio : public ::testing::Test {
  protected:
    // The environment and preferences have to be in place before a test initialises PortAudio or
    // makes a block. pa_in.raw starts empty so that pafile has an infile to open; the recording
    // tests overwrite it before they make their source.
    PortAudio() : d_home(pa_devices)
    {
        d_env.set("JACK_NO_START_SERVER", "1");
        d_env.set("JACK_DEFAULT_SERVER", "sxtest-no-server");
        d_prefs.set("audio", "audio_module", "portaudio");
        d_home.write("pa_in.raw", {});
    }
    // Tests install pointers to tables on their own stack, which are gone by now, so the pointer
    // must not stay set for the next test.
    ~PortAudio() override { set_portaudio_calls(nullptr); }

    // Makes a block while its construction lines go to a string.
    audio_sink_sptr sink(const std::string& dev, bool block = true, int rate = 48000,
                         std::string* err = nullptr)
    {
        // Declared outside the lambda so that the block outlives the capture. With no err given
        // the captured text is dropped, which keeps library chatter out of the test log.
        audio_sink_sptr s;
        std::string e = sxtest::stderr_of([&] { s = audio_make_sink(rate, dev, block); });
        if (err)
            *err = e;
        return s;
    }
    audio_source_sptr source(const std::string& dev, bool block = true, int rate = 48000,
                             std::string* err = nullptr)
    {
        // The same arrangement as in sink(), for the recording direction.
        audio_source_sptr s;
        std::string e = sxtest::stderr_of([&] { s = audio_make_source(rate, dev, block); });
        if (err)
            *err = e;
        return s;
    }

    sxtest::scoped_env d_env;
    sxtest::alsa_home d_home;
    sxtest::test_prefs d_prefs;
};

// The device names in PortAudio's order.
std::vector<std::string> device_names()
{
    // Needs PortAudio initialised: before that the count is a negative error code and the loop
    // adds nothing.
    std::vector<std::string> names;
    for (int i = 0; i < Pa_GetDeviceCount(); i++)
        names.push_back(Pa_GetDeviceInfo(i)->name);
    return names;
}

// Checks that the buffer covers the same time at different rates. 1024 frames at 48000 Hz last
// 0.02133 s; at 44100 Hz that time is 940.8 frames and becomes 941, at 8000 Hz it is 170.7 and
// becomes 171.
TEST_F(PortAudio, BufferFramesFollowTheRate)
{
    struct rate_case {
        int rate;
        int frames;
        const char* latency_line;
    };
    const rate_case cases[] = {
        {8000, 171, "Latency =  0.02133, requested sampling_rate = 8000\n"},
        {44100, 941, "Latency =  0.02133, requested sampling_rate = 44100\n"},
        {48000, 1024, "Latency =  0.02133, requested sampling_rate = 48000\n"},
        {96000, 2048, "Latency =  0.02133, requested sampling_rate = 96000\n"},
    };
    for (const rate_case& c : cases) {
        auto s = sink("papaced", true, c.rate);
        bool ok = false;
        // The stream is opened here, not in the constructor, so the latency lines appear during
        // validation.
        std::string err = sxtest::stderr_of([&] { ok = s->check_topology(1, 0); });
        EXPECT_TRUE(ok) << err;
        EXPECT_EQ(std::string(c.latency_line) +
                      "d_portaudio_buffer_size_frames = " + std::to_string(c.frames) + "\n",
                  err.substr(err.find("Latency")))
            << c.rate;
        // Dropping the block inside a capture hides what closing prints, and releases the device
        // before the next rate opens it.
        sxtest::stderr_of([&] { s.reset(); });
    }
}

// Rebuilds the expected search log from PortAudio's own device list, because the names and their
// order depend on the machine.
TEST_F(PortAudio, DeviceChoiceLines)
{
    Pa_Initialize();
    // Names are copied into strings, since the records belong to PortAudio and are invalid after
    // Pa_Terminate.
    const std::vector<std::string> names = device_names();
    const std::string default_out = Pa_GetDeviceInfo(Pa_GetDefaultOutputDevice())->name;
    const std::string default_in = Pa_GetDeviceInfo(Pa_GetDefaultInputDevice())->name;
    Pa_Terminate();
    // The model below treats this one name as having no outputs, so the test makes no sense
    // without the device.
    ASSERT_NE(names.end(), std::find(names.begin(), names.end(), "pacapture"));

    std::string err;
    auto s = sink("", true, 48000, &err);
    EXPECT_EQ("\nUsing Default Device\n" + default_out +
                  " is the chosen device using ALSA as the host\n",
              err.substr(err.find("\nUsing")));
    auto src = source("", true, 48000, &err);
    // Matching starts at the device name, so this check does not cover what the source prints
    // before it.
    EXPECT_EQ(default_in + " is the chosen device using ALSA as the host\n",
              err.substr(err.find(default_in + " is the")));

    // A search: every device is tested in order until the first with
    // channels in the block's direction whose name holds the text.
    for (const std::string& want : {std::string("capture"), std::string("file")}) {
        for (bool output : {true, false}) {
            std::string expect = output ? "\nTest Devices\n" : "";
            std::string found;
            for (const std::string& n : names) {
                expect += "Testing device name: " + n;
                // pacapture refuses playback and so offers no output channels; the sink must log
                // it as tested and move on even when the text matches.
                const bool qualifies = !(output && n == "pacapture");
                if (qualifies && n.find(want) != std::string::npos) {
                    // The line after "Chosen!" repeats the search text, not the full name of the
                    // device that was found.
                    expect += "  Chosen!\n" + want + " using ALSA as the host\n";
                    found = n;
                    break;
                }
                expect += "\n";
            }
            std::string what;
            if (output)
                err = sxtest::stderr_of([&] {
                    // error_text yields the exception's message, or "<no exception>" when
                    // construction went through; both outcomes are checked below.
                    what = sxtest::error_text<std::runtime_error>(
                        [&] { audio_make_sink(48000, want); });
                });
            else
                err = sxtest::stderr_of([&] {
                    what = sxtest::error_text<std::runtime_error>(
                        [&] { audio_make_source(48000, want); });
                });
            const std::string block = output ? "audio_portaudio_sink" : "audio_portaudio_source";
            // A sink searching for "capture" ends here unless some other device with outputs has
            // that text in its name.
            if (found.empty()) {
                // "Success" is PortAudio's text for no error: the search failed without any
                // library call failing.
                expect += block + "[" + want + "]: Failed to find specified device name: Success\n";
                EXPECT_EQ(block, what);
            } else {
                EXPECT_EQ("<no exception>", what);
            }
            // Skips what the library printed while initialising. The assertion guards substr,
            // which would throw for npos.
            const size_t at = err.find(output ? "\nTest Devices\n" : "Testing device name: ");
            ASSERT_NE(std::string::npos, at) << err;
            EXPECT_EQ(expect, err.substr(at)) << want << " " << output;
        }
    }
}

// An empty device name takes the preference of the block's own direction,
// and the chosen device's channels bound the block's own side.
TEST_F(PortAudio, EmptyNameTakesThePreferenceOfTheDirection)
{
    // The two preferences differ, so a block that read the wrong one would log the other text,
    // which the negative checks look for.
    d_prefs.set("audio_portaudio", "default_output_device", "file");
    d_prefs.set("audio_portaudio", "default_input_device", "capture");
    std::string err;
    auto s = sink("", true, 48000, &err);
    EXPECT_NE(std::string::npos, err.find("  Chosen!\nfile using ALSA as the host\n")) << err;
    EXPECT_EQ(std::string::npos, err.find("capture using")) << err;
    ASSERT_NE(nullptr, s);
    EXPECT_GE(s->input_signature()->max_stream_count(), 1);
    EXPECT_EQ(0, s->output_signature()->max_stream_count());

    auto src = source("", true, 48000, &err);
    EXPECT_NE(std::string::npos, err.find("  Chosen!\ncapture using ALSA as the host\n")) << err;
    EXPECT_EQ(std::string::npos, err.find("file using")) << err;
    ASSERT_NE(nullptr, src);
    // Exactly 2, from channels_max in the definition of pacapture.
    EXPECT_EQ(2, src->output_signature()->max_stream_count());
    EXPECT_EQ(0, src->input_signature()->max_stream_count());
}

TEST_F(PortAudio, NoDevicesAvailable)
{
    sxtest::alsa_home empty;
    // The standard PCMs of the fixture are devices too; an .asoundrc of
    // nothing leaves none.
    std::ofstream(empty.path(".asoundrc"), std::ios::trunc).close();
    // Drops ALSA's cached configuration; without this the devices read earlier could still be
    // found despite the emptied .asoundrc.
    snd_config_update_free_global();
    std::string what;
    std::string err = sxtest::stderr_of(
        [&] { what = sxtest::error_text<std::runtime_error>([] { audio_make_sink(48000); }); });
    // The exception carries just the block's name; the reason is in the error output alone.
    EXPECT_EQ("audio_portaudio_sink", what);
    EXPECT_NE(std::string::npos,
              err.find("audio_portaudio_sink[]: no devices available: Success\n"))
        << err;
}

// The frames of a raw float file that are not all zero.
std::vector<float> sounding_frames(const std::vector<char>& bytes, int nchan)
{
    // Removing silent frames makes the comparison independent of when playback began and of gaps
    // between buffers. With two channels, {0, 0, 0.1, 0, 0.2} gives {0.1, 0}: the first frame is
    // silent, the second sounds in one channel, and the unfinished third is left out. Test data
    // must therefore hold no all-zero frame.
    std::vector<float> all = sxtest::values_of<float>(bytes);
    std::vector<float> out;
    for (size_t i = 0; i + nchan <= all.size(); i += size_t(nchan))
        if (std::any_of(all.begin() + i, all.begin() + i + nchan, [](float x) { return x != 0; }))
            out.insert(out.end(), all.begin() + i, all.begin() + i + nchan);
    return out;
}

// Counts from 1, so with the offsets used here no sample is zero and sounding_frames drops none.
// Steps of 1/65536 are exact in a float at these sizes, which lets the tests compare with plain
// equality.
std::vector<float> ramp(size_t n, float offset)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = offset + float(i + 1) / 65536.0f;
    return v;
}

TEST_F(PortAudio, PlaysTheInputFramesInOrderAndReopensForNewInputs)
{
    // Whole device buffers (1024 frames at 48000): a short last one would
    // wait in the ring for more.
    const std::vector<float> a = ramp(4096, 0.0f), b = ramp(4096, 0.5f);
    // Two connected inputs make a two-channel stream. The ramps do not overlap, a ending at 0.0625
    // and b starting above 0.5, so swapped channels would show.
    auto s = sink("pafile");
    auto tb = sx_make_top_block("top");
    tb->connect(sx_make_vector_source_f(a, false, 1), 0, s, 0);
    tb->connect(sx_make_vector_source_f(b, false, 1), 0, s, 1);
    sxtest::stderr_of([&] { tb->run(); });
    // The blocking sink has handed everything to the ring; let it play out.
    std::vector<float> want;
    // The raw file is interleaved: a[0], b[0], a[1], b[1] and so on.
    for (size_t i = 0; i < a.size(); i++) {
        want.push_back(a[i]);
        want.push_back(b[i]);
    }
    sxtest::stderr_of([&] {
        // The device plays at its real rate, so the test polls the file until enough samples have
        // arrived. The deadline turns lost samples into a failed comparison below instead of a
        // hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (sounding_frames(d_home.read("pa_out.raw"), 2).size() < want.size() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    EXPECT_EQ(want, sounding_frames(d_home.read("pa_out.raw"), 2));

    // A new validation reopens the stream for the inputs connected now.
    bool ok = false;
    // The graph ran with two inputs; this asks for one, still at 48000 Hz, so the buffer is again
    // 1024 frames.
    std::string err = sxtest::stderr_of([&] { ok = s->check_topology(1, 0); });
    EXPECT_TRUE(ok);
    EXPECT_NE(std::string::npos, err.find("d_portaudio_buffer_size_frames = 1024\n")) << err;
    sxtest::stderr_of([&] { s.reset(); });
}

TEST_F(PortAudio, RecordsTheInfileFramesInOrder)
{
    const std::vector<float> a = ramp(2 * 4096, 0.25f);
    // Written before the source exists, so the data is there when the device opens its infile.
    d_home.write("pa_in.raw", sxtest::bytes_of(a));
    auto src = source("pafile");
    auto tb = sx_make_top_block("top");
    // A source has no end of its own; the two heads finish the graph after the 4096 frames held in
    // the file.
    auto h0 = sx_make_head(sizeof(float), 4096), h1 = sx_make_head(sizeof(float), 4096);
    auto v0 = sx_make_vector_sink_f(1), v1 = sx_make_vector_sink_f(1);
    tb->connect(src, 0, h0, 0);
    tb->connect(src, 1, h1, 0);
    tb->connect(h0, 0, v0, 0);
    tb->connect(h1, 0, v1, 0);
    sxtest::stderr_of([&] { tb->run(); });
    std::vector<float> want0, want1;
    // Even positions belong to channel 0 and odd ones to channel 1.
    for (size_t i = 0; i < a.size(); i += 2) {
        want0.push_back(a[i]);
        want1.push_back(a[i + 1]);
    }
    EXPECT_EQ(want0, v0->data());
    EXPECT_EQ(want1, v1->data());
    sxtest::stderr_of([&] {
        // The graph shares ownership of the source, so both have to go inside the capture for the
        // closing messages to be caught.
        tb.reset();
        src.reset();
    });
}

// A stream that opens and starts but never calls back: the tests drive the
// callbacks themselves.
int opened = 0, started = 0, closed = 0;
// Hands out the address of a counter as a non-null stream handle. The replaced stream calls below
// ignore it, and a real PortAudio stream call must not be given it.
PaError fake_open(PaStream** s, const PaStreamParameters*, const PaStreamParameters*, double,
                  unsigned long, PaStreamFlags, PaStreamCallback*, void*)
{
    *s = reinterpret_cast<PaStream*>(&opened);
    opened++;
    return paNoError;
}
PaError fake_start(PaStream*)
{
    started++;
    return paNoError;
}
PaError fake_ok(PaStream*)
{
    return paNoError;
}
PaError fake_close(PaStream*)
{
    closed++;
    return paNoError;
}

// Replaces the four stream calls together, because the library could not start, stop or close the
// invented handle. Device queries stay real, so a block can still find papaced.
portaudio_calls silent_stream()
{
    portaudio_calls c = portaudio_library_calls();
    c.OpenStream = fake_open;
    c.StartStream = fake_start;
    c.StopStream = fake_ok;
    c.CloseStream = fake_close;
    return c;
}

// Prefills the buffer with -9, a value no ramp contains, so samples the callback leaves unwritten
// show up. Silence has to be written as zeros to pass.
int sink_callback(audio_sink_sptr s, std::vector<float>& out, unsigned long frames, int nchan)
{
    out.assign(frames * size_t(nchan), -9.0f);
    return audio_portaudio_sink::portaudio_sink_callback(nullptr, out.data(), frames, nullptr, 0,
                                                         s.get());
}

// Plays the part of the device delivering frames; in holds interleaved samples, so for two
// channels it is twice as long as frames.
int source_callback(audio_source_sptr s, const std::vector<float>& in, unsigned long frames)
{
    return audio_portaudio_source::portaudio_source_callback(in.data(), nullptr, frames, nullptr, 0,
                                                             s.get());
}

// Runs work and the callback by hand against the same ring, in both blocking modes. The steps
// build on each other: what one leaves in the ring is what the next one reads.
TEST_F(PortAudio, SinkCallbackAndWorkOnSyntheticBuffers)
{
    // Must outlive the blocks made below, since only its address is installed.
    const portaudio_calls calls = silent_stream();
    set_portaudio_calls(&calls);
    for (bool block : {false, true}) {
        auto s = sink("papaced", block);
        ASSERT_TRUE(sxtest::stderr_of([&] { s->check_topology(1, 0); }).size() > 0);
        std::vector<float> out;
        // Underrun: a buffer of silence and one mark; what is there stays.
        std::vector<float> x = ramp(4096 * 2, 0.0f);
        ASSERT_EQ(100, sxtest::call_sink_work(s, {x}, 100));
        // 100 items are queued and the callback wants 1024, so it plays silence and prints "aU".
        std::string err = sxtest::stderr_of([&] { EXPECT_EQ(0, sink_callback(s, out, 1024, 1)); });
        EXPECT_EQ("aU", err);
        EXPECT_EQ(std::vector<float>(1024, 0.0f), out);
        std::vector<float> rest(x.begin() + 100, x.end());
        // 924 more complete one buffer. The next callback must return x from its very start, which
        // proves that the underrun did not consume the first 100.
        ASSERT_EQ(924, sxtest::call_sink_work(s, {rest}, 924));
        EXPECT_EQ(0, sink_callback(s, out, 1024, 1));
        EXPECT_EQ(std::vector<float>(x.begin(), x.begin() + 1024), out);
        if (!block) {
            // A full ring drops the rest and reports all of it.
            EXPECT_EQ(8192, sxtest::call_sink_work(s, {x}, 8192));
            EXPECT_EQ(0, sink_callback(s, out, 1024, 1));
            EXPECT_EQ(std::vector<float>(x.begin(), x.begin() + 1024), out);
        } else {
            // A full ring makes work wait for the callback.
            std::vector<float> big = ramp(4096 + 500, 0.0f);
            // Atomic because the worker thread sets it while this thread polls it.
            std::atomic<bool> done{false};
            std::thread t([&] {
                EXPECT_EQ(int(big.size()), sxtest::call_sink_work(s, {big}, int(big.size())));
                done = true;
            });
            // The ring holds 4095 or more items; work cannot finish without a callback.
            while (!done) {
                sink_callback(s, out, 1024, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            t.join();
        }
        sxtest::stderr_of([&] { s.reset(); });
    }
}

// Feeds the ring through the callback and empties it through work, first without blocking and then
// with a second thread waiting.
TEST_F(PortAudio, SourceCallbackAndWorkOnSyntheticBuffers)
{
    const portaudio_calls calls = silent_stream();
    set_portaudio_calls(&calls);
    {
        auto s = source("papaced", false);
        sxtest::stderr_of([&] { s->check_topology(0, 1); });
        std::vector<std::vector<float>> out;
        // Silence while nothing came: at most one device buffer per call.
        EXPECT_EQ(1024, sxtest::call_source_work(s, out, 1, 4096));
        EXPECT_EQ(std::vector<float>(1024, 0.0f), out[0]);
        EXPECT_EQ(100, sxtest::call_source_work(s, out, 1, 100));
        EXPECT_EQ(std::vector<float>(100, 0.0f), out[0]);
        // Captured buffers fill the ring; one that does not fit is dropped whole.
        std::vector<float> in = ramp(1024, 0.0f);
        // Three buffers put 3072 items into the ring and print nothing about an overrun.
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(0, source_callback(s, in, 1024));
        std::vector<float> big = ramp(2000, 0.5f);
        // 2000 more do not fit. None of them is stored, and the callback prints "aO".
        std::string err = sxtest::stderr_of([&] { source_callback(s, big, 2000); });
        EXPECT_EQ("aO", err);
        // The ring runs dry after 3072 items: the smaller count.
        EXPECT_EQ(3072, sxtest::call_source_work(s, out, 1, 4096));
        EXPECT_EQ(in, std::vector<float>(out[0].begin(), out[0].begin() + 1024));
        sxtest::stderr_of([&] { s.reset(); });
    }
    {
        // Blocking: work waits for a callback, then takes what is there.
        auto s = source("papaced", true);
        sxtest::stderr_of([&] { s->check_topology(0, 2); });
        std::vector<float> in = ramp(2 * 512, 0.0f);
        std::vector<std::vector<float>> out;
        // -5 is a marker that work is not expected to return, so reading it means that work has
        // not come back yet.
        std::atomic<int> r{-5};
        std::thread t([&] { r = sxtest::call_source_work(s, out, 2, 4096); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // After 20 ms without a callback the worker must still be waiting.
        EXPECT_EQ(-5, r.load());
        source_callback(s, in, 512);
        t.join();
        // 4096 were requested, but once a single callback has delivered 512 frames work returns
        // them without waiting for more. out is read only after the join, since the worker fills
        // it.
        EXPECT_EQ(512, r.load());
        std::vector<float> left, right;
        for (size_t i = 0; i < in.size(); i += 2) {
            left.push_back(in[i]);
            right.push_back(in[i + 1]);
        }
        EXPECT_EQ(left, out[0]);
        EXPECT_EQ(right, out[1]);
        sxtest::stderr_of([&] { s.reset(); });
    }
}

// The silent stream brings no data, so the source's work sits waiting for a callback when stop is
// called. If stopping did not wake it, wait() would not return.
TEST_F(PortAudio, StoppingTheGraphEndsAWaitingWork)
{
    const portaudio_calls calls = silent_stream();
    set_portaudio_calls(&calls);
    auto s = source("papaced", true);
    auto tb = sx_make_top_block("top");
    tb->connect(s, 0, sx_make_null_sink(sizeof(float)), 0);
    std::string err = sxtest::stderr_of([&] {
        tb->start();
        // Gives the scheduler time to enter the waiting work before the graph is stopped.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tb->stop();
        tb->wait();
    });
    EXPECT_EQ(std::string::npos, err.find("thread[")) << err;
    sxtest::stderr_of([&] { s.reset(); });
}

// Failures that only the replaced calls can produce.
PaError fail_initialize()
{
    return paInsufficientMemory;
}
// An error code in place of a count: PortAudio reports failure here as a negative number.
PaDeviceIndex negative_count()
{
    return paNotInitialized;
}
PaError fail_open(PaStream**, const PaStreamParameters*, const PaStreamParameters*, double,
                  unsigned long, PaStreamFlags, PaStreamCallback*, void*)
{
    return paInvalidSampleRate;
}
// Opening has succeeded by the time this fails, which leaves the block holding a stream that is
// open but not started.
PaError fail_start(PaStream*)
{
    started++;
    return paDeviceUnavailable;
}
PaDeviceIndex no_default()
{
    return paNoDevice;
}
const PaDeviceInfo* no_record(PaDeviceIndex)
{
    return nullptr;
}

// Failures in the constructor must throw with the block's name, while failures in opening or
// starting the stream must make check_topology return false.
TEST_F(PortAudio, FailuresReportAndThrowOrRefuse)
{
    struct ctor_case {
        portaudio_calls calls;
        const char* err;
    };
    // The copies are taken before init is changed below, so each table has just its own fault.
    portaudio_calls init = portaudio_library_calls(), count = init, nodefault = init,
                    norecord = init;
    init.Initialize = fail_initialize;
    count.GetDeviceCount = negative_count;
    nodefault.GetDefaultOutputDevice = no_default;
    nodefault.GetDefaultInputDevice = no_default;
    norecord.GetDeviceInfo = no_record;
    // "Success" ends the messages of failures that the block reports without a PortAudio error
    // code.
    const ctor_case cases[] = {
        {init, "audio_portaudio_sink[]: Initialize failed: Insufficient memory\n"},
        {count, "audio_portaudio_sink[]: Pa Device count failed: Success\n"},
        {nodefault, "audio_portaudio_sink[]: no default device: Success\n"},
        {norecord, "audio_portaudio_sink[]: no device record for the default device: Success\n"},
    };
    for (const ctor_case& c : cases) {
        set_portaudio_calls(&c.calls);
        std::string what;
        std::string err = sxtest::stderr_of(
            [&] { what = sxtest::error_text<std::runtime_error>([] { audio_make_sink(48000); }); });
        EXPECT_EQ("audio_portaudio_sink", what);
        // The message has to be the last thing printed. This check also keeps the subtraction
        // below from wrapping when the output is shorter than expected.
        ASSERT_GE(err.size(), std::string(c.err).size()) << err;
        EXPECT_EQ(c.err, err.substr(err.size() - std::string(c.err).size()));
    }

    portaudio_calls open = silent_stream(), start = silent_stream();
    open.OpenStream = fail_open;
    start.StartStream = fail_start;
    set_portaudio_calls(&open);
    // Construction still works with a failing OpenStream, because no stream is opened until
    // validation.
    auto s = sink("papaced");
    bool ok = true;
    std::string err = sxtest::stderr_of([&] { ok = s->check_topology(1, 0); });
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos,
              err.find("audio_portaudio_sink[papaced]: OpenStream failed: Invalid sample rate\n"))
        << err;
    sxtest::stderr_of([&] { s.reset(); });

    set_portaudio_calls(&start);
    s = sink("papaced");
    // The counter is shared by the tests in this program, so earlier closes have to be cleared
    // first.
    closed = 0;
    err = sxtest::stderr_of([&] { ok = s->check_topology(1, 0); });
    EXPECT_FALSE(ok);
    EXPECT_NE(std::string::npos,
              err.find("audio_portaudio_sink[papaced]: StartStream failed: Device unavailable\n"))
        << err;
    // The stream that failed to start is closed at the next validation.
    sxtest::stderr_of([&] { s->check_topology(1, 0); });
    // Read before the block is reset, so closes made during its destruction are not counted.
    EXPECT_EQ(1, closed);
    sxtest::stderr_of([&] { s.reset(); });
}

// The device table as the test builds it from the same queries.
std::string expected_table()
{
    // Queries go through pa(), the same replaceable table the tests install into, so this serves
    // for the real devices and for the fake ones.
    std::string t;
    char line[512];
    const auto& pa = sigmill::detail::pa();
    const int n = pa.GetDeviceCount();
    snprintf(line, sizeof line, "Number of devices found = %d\n", n);
    t += line;
    for (int i = 0; i < n; i++) {
        const PaDeviceInfo* d = pa.GetDeviceInfo(i);
        const PaHostApiInfo* h = pa.GetHostApiInfo(d->hostApi);
        t += "--------------------------------------- device #" + std::to_string(i) + "\n";
        std::string in, out;
        // The overall default takes precedence: a device that is also its host API's default gets
        // the shorter mark alone.
        if (i == pa.GetDefaultInputDevice())
            in = "[ Default Input";
        else if (i == h->defaultInputDevice)
            in = std::string("[ Default ") + h->name + " Input";
        if (i == pa.GetDefaultOutputDevice())
            out = " Default Output";
        else if (i == h->defaultOutputDevice)
            out = std::string(" Default ") + h->name + " Output";
        // out begins with a space, so it can follow either "[" or the comma. The results are "[
        // Default Input, Default Output ]", "[ Default Output ]" or "[ Default Input ]"; a device
        // with neither gets no line.
        if (!out.empty())
            t += in + (in.empty() ? "[" : ",") + out + " ]\n";
        else if (!in.empty())
            t += in + " ]\n";
        // Names are appended as strings, so their length is not bound by the fixed line buffer.
        t += std::string("Name                        = ") + d->name + "\n";
        t += std::string("Host API                    = ") + h->name + "\n";
        snprintf(line, sizeof line, "Max inputs = %d, Max outputs = %d\n", d->maxInputChannels,
                 d->maxOutputChannels);
        t += line;
        snprintf(line, sizeof line,
                 "Default low input latency   = %8.3f\nDefault low output latency  = %8.3f\n"
                 "Default high input latency  = %8.3f\nDefault high output latency = %8.3f\n",
                 d->defaultLowInputLatency, d->defaultLowOutputLatency, d->defaultHighInputLatency,
                 d->defaultHighOutputLatency);
        t += line;
    }
    return t;
}

// Captures standard output, where the table goes, unlike the blocks' messages, which the tests
// take from standard error.
std::string printed_table()
{
    testing::internal::CaptureStdout();
    sxi_print_devices();
    return testing::internal::GetCapturedStdout();
}

TEST_F(PortAudio, DeviceTableOfTheRealDevices)
{
    EXPECT_EQ("", printed_table()); // nothing before Pa_Initialize
    sxtest::stderr_of([] { Pa_Initialize(); });
    EXPECT_EQ(expected_table(), printed_table());
    // Requires a machine-independent fact of the scratch setup: one device is the default for both
    // directions.
    EXPECT_NE(std::string::npos, printed_table().find("[ Default Input, Default Output ]\n"));
    Pa_Terminate();
}

TEST_F(PortAudio, DeviceTableWithTheJackHostApi)
{
    // With a server up, PortAudio's JACK host API adds its devices, whose
    // defaults are those of their host API only.
    sxtest::jack_server server(256);
    sxtest::stderr_of([] { Pa_Initialize(); });
    bool jack_device = false;
    // Looks for the host API by name, so the test fails clearly if PortAudio did not pick up the
    // server, even though both tables would still agree.
    for (int i = 0; i < Pa_GetDeviceCount(); i++)
        if (std::string(Pa_GetHostApiInfo(Pa_GetDeviceInfo(i)->hostApi)->name) ==
            "JACK Audio Connection Kit")
            jack_device = true;
    // Both tables are made before Pa_Terminate, after which the device records are gone.
    const std::string table = printed_table();
    EXPECT_EQ(expected_table(), table);
    Pa_Terminate();
    EXPECT_TRUE(jack_device) << table;
    EXPECT_NE(std::string::npos, table.find("[ Default JACK Audio Connection Kit Input")) << table;
}

// Four fake devices on two host APIs for the marks.
PaHostApiInfo hosts[2] = {{1, paALSA, "HostA", 2, 1, 2}, {1, paJACK, "HostB", 2, 3, 3}};
// The third value is the host API index, followed by the input and output channel limits. HostA's
// defaults are devices 1 and 2, HostB's are both device 3. "alphabet" begins with "alpha", so the
// lookups can show that the first match wins.
PaDeviceInfo devices[4] = {{2, "alpha", 0, 2, 2, 0.01, 0.02, 0.1, 0.2, 48000},
                           {2, "beta", 0, 2, 2, 0.01, 0.02, 0.1, 0.2, 48000},
                           {2, "alphabet", 0, 0, 2, 0.01, 0.02, 0.1, 0.2, 48000},
                           {2, "gamma", 1, 2, 0, 0.011, 0.022, 0.1, 0.2, 48000}};
PaDeviceIndex four()
{
    return 4;
}
// Null outside the table, as the library answers for an invalid index.
const PaDeviceInfo* device_info(PaDeviceIndex i)
{
    return i >= 0 && i < 4 ? &devices[i] : nullptr;
}
const PaHostApiInfo* host_info(PaHostApiIndex i)
{
    return i >= 0 && i < 2 ? &hosts[i] : nullptr;
}
// Serves both as a default device, meaning device 0, and as an empty device count.
PaDeviceIndex zero()
{
    return 0;
}

TEST_F(PortAudio, DeviceTableMarksAndLookup)
{
    portaudio_calls c = portaudio_library_calls();
    c.GetDeviceCount = four;
    c.GetDeviceInfo = device_info;
    c.GetHostApiInfo = host_info;
    c.GetDefaultInputDevice = zero;
    c.GetDefaultOutputDevice = zero;
    // Only the address is installed, so the later assignments to c take effect without another
    // call.
    set_portaudio_calls(&c);
    const std::string t = printed_table();
    EXPECT_EQ(expected_table(), t);
    // Device 0: both global defaults on one line; 1: only its host API's
    // default input; 2: its host API's default output; 3: both of HostB's.
    EXPECT_NE(std::string::npos, t.find("device #0\n[ Default Input, Default Output ]\nName"));
    EXPECT_NE(std::string::npos, t.find("device #1\n[ Default HostA Input ]\nName"));
    EXPECT_NE(std::string::npos, t.find("device #2\n[ Default HostA Output ]\nName"));
    EXPECT_NE(std::string::npos,
              t.find("device #3\n[ Default HostB Input, Default HostB Output ]\nName"));
    EXPECT_EQ(0, sxi_pa_find_device_by_name("alpha"));
    // Part of a name is enough and the lowest index wins: "al" fits devices 0 and 2 and gives 0,
    // while "alphab" fits only 2. An empty text fits the first device.
    EXPECT_EQ(0, sxi_pa_find_device_by_name("al"));
    EXPECT_EQ(2, sxi_pa_find_device_by_name("alphab"));
    EXPECT_EQ(3, sxi_pa_find_device_by_name("gamma"));
    EXPECT_EQ(0, sxi_pa_find_device_by_name(""));
    EXPECT_EQ(-1, sxi_pa_find_device_by_name("delta"));
    // The text must be contained in the name, not the name in the text.
    EXPECT_EQ(-1, sxi_pa_find_device_by_name("gammaray"));

    // With zero devices only the count; with an error count nothing.
    c.GetDeviceCount = zero;
    EXPECT_EQ("Number of devices found = 0\n", printed_table());
    // With nothing to match, even the empty text finds no device.
    EXPECT_EQ(-1, sxi_pa_find_device_by_name(""));
    c.GetDeviceCount = negative_count;
    EXPECT_EQ("", printed_table());
}

} // namespace

namespace {

class PortAudioGraph : public PortAudio, public ::testing::WithParamInterface<const char*> {
  protected:
    // Runs after the base fixture is set up and before the test body builds a graph, so the
    // scheduler choice is in place by then.
    PortAudioGraph() { d_env.set("SX_SCHEDULER", GetParam()); }
};

// Plays and records the same data with different limits on the items per work call. 1 is the
// smallest possible step, and 7 does not divide the 1024-frame buffer, so calls end in the middle
// of one.
TEST_P(PortAudioGraph, SamplesDoNotDependOnCallSizes)
{
    const std::vector<float> a = ramp(2048, 0.0f);
    const std::vector<float> b = ramp(2 * 2048, 0.25f);
    // 4096 values make 2048 stereo frames. One write serves all three rounds, because each new
    // source reads the file from its beginning.
    d_home.write("pa_in.raw", sxtest::bytes_of(b));
    for (int max_items : {100000, 1, 7}) {
        // Frames left by the previous round would satisfy the wait below before this round had
        // played anything.
        std::remove(d_home.path("pa_out.raw").c_str());
        auto s = sink("pafile");
        auto tb = sx_make_top_block("top");
        tb->connect(sx_make_vector_source_f(a, false, 1), 0, s, 0);
        sxtest::stderr_of([&] {
            tb->run(max_items);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // One input gives a one-channel file, so samples and frames are the same count here;
            // 2048 of them fill two device buffers exactly.
            while (sounding_frames(d_home.read("pa_out.raw"), 1).size() < a.size() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            s.reset();
        });
        EXPECT_EQ(a, sounding_frames(d_home.read("pa_out.raw"), 1)) << max_items;

        auto src = source("pafile");
        auto tb2 = sx_make_top_block("top");
        // Each head passes 2048 items, the number of frames in the file, whatever the size of the
        // single calls.
        auto h0 = sx_make_head(sizeof(float), 2048), h1 = sx_make_head(sizeof(float), 2048);
        auto v0 = sx_make_vector_sink_f(1), v1 = sx_make_vector_sink_f(1);
        tb2->connect(src, 0, h0, 0);
        tb2->connect(src, 1, h1, 0);
        tb2->connect(h0, 0, v0, 0);
        tb2->connect(h1, 0, v1, 0);
        sxtest::stderr_of([&] {
            tb2->run(max_items);
            tb2.reset();
            src.reset();
        });
        std::vector<float> want0, want1;
        for (size_t i = 0; i < b.size(); i += 2) {
            want0.push_back(b[i]);
            want1.push_back(b[i + 1]);
        }
        // The limit is printed on failure to tell the three rounds apart.
        EXPECT_EQ(want0, v0->data()) << max_items;
        EXPECT_EQ(want1, v1->data()) << max_items;
    }
}

// Runs the whole test once per scheduler, as the two may split the work into calls differently.
INSTANTIATE_TEST_SUITE_P(Schedulers, PortAudioGraph, ::testing::Values("TPB", "STS"));

} // namespace
