/*
 * Checks the WAV sink and source against independent readers and writers: a Python script using
 * wave, scipy and numpy, and the sox and soxi programs. Many tests call work directly through
 * sink_work and play; others run whole graphs, some stopped from outside. A file is read back only
 * once it has been completed by close(), by destruction, by a switch to another file or by the end
 * of a run, because its sizes and last samples may not be on disk before. Failures are provoked
 * with /dev/full, a file size limit and FIFOs, and are judged by the exact lines on stderr.
 */
#include "io_test_support.h"

#include <algorithm>
#include <sx_head.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <sx_wavfile_sink.h>
#include <sx_wavfile_source.h>
#include <sxi_wavfile.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using sxtest::io_scratch;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Arguments travel as one string, so callers put single quotes around the paths in it.
void oracle(const std::string& args)
{
    sxtest::run_oracle("wav.py", args);
}

// A test file made by the oracle script; its path.
std::string made(const std::string& base, const std::string& kind)
{
    const std::string name = sxtest::test_tag() + "." + base;
    oracle("make " + name + " " + kind);
    return sxtest::data_dir() + "/" + name + ".wav";
}

// Has sox write 10 ms of a sine, 80 frames at 8000 Hz. -D turns dithering off, so the same samples
// come out on each run. A failed command is recorded as a test failure, and the path is returned
// all the same.
std::string sox_file(const io_scratch& dir, const std::string& name, const std::string& args)
{
    std::string path = dir.file(name);
    std::string cmd = "sox -D -n " + args + " '" + path + "' synth 0.01 sine 440 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        ADD_FAILURE() << cmd;
    return path;
}

// scipy's reading, scaled as the source scales: interleaved frames.
std::vector<float> scipy_frames(const std::string& wav, const std::string& base)
{
    const std::string name = sxtest::test_tag() + "." + base;
    oracle("read '" + wav + "' " + name);
    return sxtest::read_vector<float>(name + ".f32");
}

// The fields that wave and struct read: rate channels bits nframes, then
// the 13 header fields.
std::vector<std::string> header_fields(const std::string& wav, const std::string& base)
{
    const std::string name = sxtest::test_tag() + "." + base;
    oracle("read '" + wav + "' " + name);
    std::ifstream in(sxtest::data_dir() + "/" + name + ".txt");
    // The words land at fixed places that tests index: 3 is the frame count, 5 the RIFF chunk
    // size, 10 the channels, 13 the block align, 14 the bits and 16 the size of the data chunk.
    std::vector<std::string> v;
    std::string w;
    while (in >> w)
        v.push_back(w);
    return v;
}

// Every frame of the source, by direct work calls of n frames until it
// finishes; interleaved over the outputs given.
std::vector<float> play(sx_wavfile_source& src, int nout, int n,
                        std::vector<int>* results = nullptr, int max_calls = 1000)
{
    std::vector<float> all;
    // One buffer per output, reused by each call; the samples are copied to all before the next
    // call overwrites them.
    std::vector<std::vector<float>> bufs(static_cast<size_t>(nout),
                                         std::vector<float>(static_cast<size_t>(n)));
    for (int k = 0; k < max_calls; k++) {
        std::vector<const void*> in;
        std::vector<void*> out;
        for (auto& b : bufs)
            out.push_back(b.data());
        int r = src.work(n, in, out);
        // The result is stored before it is checked, so the list also holds the final value that
        // ended the loop.
        if (results)
            results->push_back(r);
        // Zero ends the loop like a finish does. A repeating source never gets here and is bounded
        // by max_calls alone.
        if (r <= 0)
            break;
        // Frames are put together across the outputs: with two of them the order is left 0, right
        // 0, left 1, right 1, which is the order of the scipy reading.
        for (int i = 0; i < r; i++)
            for (int c = 0; c < nout; c++)
                all.push_back(bufs[size_t(c)][size_t(i)]);
    }
    return all;
}

// Runs a sink's work on per-channel inputs.
int sink_work(sx_wavfile_sink& sink, const std::vector<std::vector<float>>& chans)
{
    // The first channel's length is the frame count for the call, so chans must not be empty and
    // the other channels must be at least as long.
    std::vector<const void*> in;
    for (const auto& c : chans)
        in.push_back(c.data());
    std::vector<void*> out;
    return sink.work(int(chans[0].size()), in, out);
}

std::vector<unsigned char> data_bytes(const std::string& wav)
{
    std::vector<char> b = sxtest::read_file(wav);
    // The samples start at byte 44: 12 bytes of RIFF header, 24 of format chunk and 8 of data
    // chunk header. The file must be at least that long.
    return std::vector<unsigned char>(b.begin() + 44, b.end());
}

std::vector<int> samples16(const std::vector<unsigned char>& d)
{
    std::vector<int> v;
    // WAV stores the low byte first, so the bytes 0x01 0x80 join to 0x8001, which is -32767 as a
    // signed value. An odd byte at the end is left out.
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        v.push_back(int16_t(uint16_t(d[i] | (d[i + 1] << 8))));
    return v;
}

// The first fixture's parameter also carries a limit on items per call; the other two are run with
// a scheduler name alone.
class WavSourceGraph : public sxtest::graph_test {};
class WavStop : public sxtest::scheduler_test {};
class WavFullDisk : public sxtest::scheduler_test {};

// One file as Python's wave module reads it.
struct wave_reading {
    unsigned rate = 0;
    // The frame count starts at -1, so a reading that failed cannot pass for an empty file.
    int width = 0, channels = 0, nframes = -1;
    std::vector<int> samples; // signed 16-bit, or unsigned 8-bit
};

wave_reading read_with_wave(const io_scratch& dir, const std::string& path)
{
    const std::string list = dir.file("list");
    // The temporary stream is destroyed at the end of this statement, which puts the list on disk
    // before the script is started to read it.
    std::ofstream(list) << path << "\n";
    oracle("frames '" + list + "'");
    wave_reading w;
    std::ifstream info(list + ".info");
    if (!(info >> w.rate >> w.width >> w.channels >> w.nframes))
        ADD_FAILURE() << "no reading of " << path;
    std::vector<char> pcm = sxtest::read_file(path + ".pcm");
    // The script leaves the raw samples beside the WAV file. The test for a positive width
    // matters: after a failed reading it is 0, and the loop would never advance.
    for (size_t i = 0; w.width > 0 && i + size_t(w.width) <= pcm.size(); i += size_t(w.width)) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&pcm[i]);
        w.samples.push_back(w.width == 1 ? int(b[0]) : int(int16_t(uint16_t(b[0] | (b[1] << 8)))));
    }
    return w;
}

} // namespace

// After run() returns, with the sink alive, the file is a complete WAV file
// of every sample; close() then leaves the same file.
TEST_P(WavStop, EverySampleIsInTheFileOnceRunReturns)
{
    io_scratch dir("wav_stop");
    // The lengths include the empty recording, a single sample and the three around 2048, which is
    // 4096 bytes of 16-bit data. Odd lengths show that no rounding to a block takes place.
    for (size_t n : {0, 1, 7, 2047, 2048, 2049, 16385, 40001}) {
        SCOPED_TRACE(n);
        const std::string path = dir.file("w" + std::to_string(n) + ".wav");
        std::vector<float> in(n);
        std::vector<int> want(n);
        for (size_t i = 0; i < n; i++) {
            // The remainder runs from 0 to 65534, so want runs from -32767 to 32767; i = 0 gives
            // -32767 and an input of -1.0. Dividing by 32767 lets the sink arrive at exactly these
            // integers.
            want[i] = int((i * 37) % 65535) - 32767;
            in[i] = float(want[i]) / 32767.0f;
        }
        sx_top_block_sptr tb = sx_make_top_block("wav_stop");
        auto src = sx_make_vector_source_f(in, false, 1);
        auto sink = sx_make_wavfile_sink(path.c_str(), 1, 16000, 16);
        tb->connect(src, 0, sink, 0);
        tb->run();
        // The first pass reads the file while the sink is still open and then closes it. The
        // second pass reads it again, so close() must not have added or changed anything.
        for (const char* when : {"right after run()", "after close()"}) {
            SCOPED_TRACE(when);
            wave_reading w = read_with_wave(dir, path);
            EXPECT_EQ(16000u, w.rate);
            EXPECT_EQ(2, w.width);
            EXPECT_EQ(1, w.channels);
            EXPECT_EQ(int(n), w.nframes);
            EXPECT_TRUE(w.samples == want);
            sink->close();
        }
    }
}

// An endless throttled stream stopped from outside: the file holds every
// sample the sink accepted, with sizes to match.
TEST_P(WavStop, StoppedEndlessGraphLeavesACompleteFile)
{
    io_scratch dir("wav_stop");
    const std::string path = dir.file("endless.wav");
    std::vector<float> pattern(255);
    for (size_t i = 0; i < pattern.size(); i++)
        pattern[i] = float(i) / 127.0f - 1.0f; // exact in 8 bits: sample i
    sx_top_block_sptr tb = sx_make_top_block("wav_endless");
    auto src = sx_make_vector_source_f(pattern, true, 1);
    // Without the throttle the endless source would fill the disk as fast as it could until the
    // stop.
    auto throttle = sx_make_throttle(sizeof(float), 100000.0);
    auto sink = sx_make_wavfile_sink(path.c_str(), 1, 8000, 8);
    tb->connect(src, 0, throttle, 0);
    tb->connect(throttle, 0, sink, 0);
    EXPECT_EQ("", sxtest::run_then_stop(*tb));
    // The sink's own count of consumed items is the yardstick. It must be above 0, or the
    // comparisons below would hold for an empty file.
    const uint64_t accepted = sink->nitems_read(0);
    ASSERT_GT(accepted, 0u);
    wave_reading w = read_with_wave(dir, path);
    EXPECT_EQ(1, w.width);
    ASSERT_EQ(accepted, uint64_t(w.nframes));
    // The pattern has 255 entries, and entry i is written as byte i, so frame 300 must read 45. A
    // sample lost or doubled anywhere would shift the rest.
    for (size_t i = 0; i < w.samples.size(); i++)
        ASSERT_EQ(int(i % 255), w.samples[i]) << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, WavStop, testing::Values("TPB", "STS"));

// NaN is written as 0.0, infinities as full scale, and the stream goes on.
TEST(WavSink, NonFiniteSamplesAreConvertedAndTheStreamGoesOn)
{
    io_scratch dir("wav_sink");
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        const std::string path = dir.file("nan" + std::to_string(bits) + ".wav");
        std::vector<float> in(100000, 0.5f);
        in[10] = nan;
        in[20] = inf;
        in[30] = -inf;
        // This one lies far into the same work call, so that conversion has to carry on correctly
        // well after the first odd samples.
        in[50000] = -nan;
        {
            auto sink = sx_make_wavfile_sink(path.c_str(), 1, 8000, bits);
            CaptureStderr();
            EXPECT_EQ(100000, sink_work(*sink, {in}));
            EXPECT_EQ("", GetCapturedStderr());
        }
        wave_reading w = read_with_wave(dir, path);
        ASSERT_EQ(100000, w.nframes);
        // In 8 bits a sample x becomes (x + 1) * 127, so 0 gives 127 and 0.5 gives 190.5, rounded
        // to 191. Infinity goes to 255, above the 254 that 1.0 gives. In 16 bits 0.5 gives
        // 16383.5, rounded to 16384.
        const int zero = bits == 16 ? 0 : 127, high = bits == 16 ? 32767 : 255,
                  low = bits == 16 ? -32768 : 0, half = bits == 16 ? 16384 : 191;
        EXPECT_EQ(zero, w.samples[10]);
        EXPECT_EQ(high, w.samples[20]);
        EXPECT_EQ(low, w.samples[30]);
        EXPECT_EQ(zero, w.samples[50000]);
        EXPECT_EQ(half, w.samples[99999]);
    }
}

// Channel counts the header cannot hold are refused before any file is
// made, as is a frame wider than the 16-bit block align.
TEST(WavSink, ChannelCountsOutsideTheFormatAreRefused)
{
    io_scratch dir("wav_sink");
    const std::string path = dir.file("c.wav");
    struct stat st;
    // The header keeps the channel count in an unsigned 16-bit field, so 65536 is the first count
    // that does not fit.
    for (int channels : {0, -1, 65536}) {
        EXPECT_EQ("sx_wavfile_sink: channel count must be 1 to 65535",
                  sxtest::error_text<std::invalid_argument>(
                      [&] { sx_make_wavfile_sink(path.c_str(), channels, 8000, 16); }))
            << channels;
        // stat has to fail: the check must come before the open, or a refused call would leave an
        // empty file or wipe an existing one.
        EXPECT_NE(0, stat(path.c_str(), &st)) << channels;
    }
    // 32768 channels of 2 bytes make a frame of 65536 bytes, one more than the block align field
    // can hold, although the channel count alone would fit.
    EXPECT_EQ("sx_wavfile_sink: channels times bytes per sample must be at most 65535",
              sxtest::error_text<std::invalid_argument>(
                  [&] { sx_make_wavfile_sink(path.c_str(), 32768, 8000, 16); }));
    EXPECT_NE(0, stat(path.c_str(), &st));
    // The widest frames still allowed: 65535 channels of one byte give 65535, and 32767 channels
    // of two bytes give 65534.
    for (auto c : {std::make_pair(65535, 8), std::make_pair(32767, 16)}) {
        const std::string ok = dir.file("ok" + std::to_string(c.first) + ".wav");
        {
            auto sink = sx_make_wavfile_sink(ok.c_str(), c.first, 8000, c.second);
            sink->set_bits_per_sample(16); // too wide for 65535 channels: ignored
            // A new open follows the setter because the width applies to files opened after it.
            // Had the 16 been taken for 65535 channels, the header read below would show it.
            ASSERT_TRUE(sink->open(ok.c_str()));
        }
        std::vector<std::string> f = header_fields(ok, "wide" + std::to_string(c.first));
        EXPECT_EQ(std::to_string(c.first), f[10]) << "channels";
        EXPECT_EQ(std::to_string(c.first * c.second / 8), f[13]) << "block align";
        EXPECT_EQ(std::to_string(c.second), f[14]) << "bits";
    }
}

// A FIFO whose writer keeps it open after a header and 300 of the 1000
// frames it promises (and half a frame): stop() ends the wait for more,
// the 300 frames delivered.
TEST_P(WavStop, StopEndsTheReadOfAFifoAndDeliversWhatArrived)
{
    io_scratch dir("wav_fifo");
    const std::string wav = made("ramp", "ramp");
    const std::vector<float> want = scipy_frames(wav, "ramp");
    // 1000 frames of two channels; the comparison below relies on this layout of left and right in
    // turn.
    ASSERT_EQ(2000u, want.size());
    const std::vector<char> bytes = sxtest::read_file(wav);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ("", sxtest::run_forked(
                      [&]() -> std::string {
                          // A stereo frame of 16-bit samples is 4 bytes, so 1202 bytes after the
                          // 44 of the header are 300 frames and 2 bytes over. The writer is
                          // started first, since opening a FIFO for reading waits for a writer.
                          sxtest::fifo_writer writer(
                              fifo, std::vector<char>(bytes.begin(), bytes.begin() + 44 + 1202));
                          auto src = sx_make_wavfile_source(fifo.c_str(), false);
                          writer.join();
                          sx_top_block_sptr tb = sx_make_top_block("wav_fifo");
                          auto left = sx_make_vector_sink_f(1), right = sx_make_vector_sink_f(1);
                          tb->connect(src, 0, left, 0);
                          tb->connect(src, 1, right, 0);
                          std::string r = sxtest::run_then_stop(*tb);
                          std::vector<float> l = left->data(), r2 = right->data();
                          tb.reset();
                          // The write end is closed only after the graph is gone. Closed earlier,
                          // it would give the source an end of file, and the test would no longer
                          // show that stop() ended the wait.
                          writer.close();
                          if (!r.empty())
                              return r;
                          // The half frame must not appear: the frame count is 300 on both
                          // outputs, though two more bytes were there to read.
                          if (l.size() != 300 || r2.size() != 300)
                              return std::to_string(l.size()) + " frames delivered, not 300";
                          for (size_t i = 0; i < 300; i++)
                              if (l[i] != want[2 * i] || r2[i] != want[2 * i + 1])
                                  return "frame " + std::to_string(i) + " differs";
                          return "";
                      },
                      20));
}

TEST(WavSink, HeaderIsReadByWaveScipyStructAndSoxi)
{
    io_scratch dir("wav_sink");
    const std::string path = dir.file("s.wav");
    std::vector<std::vector<float>> chans(2, std::vector<float>(480));
    for (size_t i = 0; i < 480; i++) {
        chans[0][i] = std::sin(float(i) * 0.1f);
        // The second channel mirrors the first, so the two cannot be mistaken for each other in
        // the file.
        chans[1][i] = -chans[0][i];
    }
    {
        auto sink = sx_make_wavfile_sink(path.c_str(), 2, 48000, 16);
        EXPECT_EQ(480, sink_work(*sink, chans));
    }
    std::vector<std::string> f = header_fields(path, "wav_sink_header");
    // 480 frames of 4 bytes are 1920 bytes of data, the RIFF size is that plus 36, and 48000 * 4
    // gives 192000 bytes a second. The 1 after the 16 is the tag for plain PCM.
    std::vector<std::string> want{"48000",  "2",    "16", "480",  "RIFF", "1956",
                                  "WAVE",   "fmt_", "16", "1",    "2",    "48000",
                                  "192000", "4",    "16", "data", "1920"};
    EXPECT_EQ(want, f);

    std::vector<float> back = scipy_frames(path, "wav_sink_scipy");
    ASSERT_EQ(960u, back.size());
    for (size_t i = 0; i < 480; i++)
        EXPECT_NEAR(chans[0][i], back[2 * i], 1.0 / 32767) << i;

    // Each run prints one value and appends it, so the file holds rate, channels, bits and samples
    // in the order of the options.
    for (const char* opt : {"-r", "-c", "-b", "-s"}) {
        std::string cmd =
            std::string("soxi ") + opt + " '" + path + "' >> '" + dir.file("soxi") + "'";
        ASSERT_EQ(0, std::system(cmd.c_str()));
    }
    std::ifstream in(dir.file("soxi"));
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("48000\n2\n16\n480\n", all);
}

TEST(WavSink, ConversionsMatchNumpy)
{
    io_scratch dir("wav_sink");
    // Edge values come first: full scale, values beyond it, and steps that end in a half, such as
    // 0.5 / 32767 in 16 bits or -1 / 254 in 8 bits, where (1 - 1 / 254) * 127 is 126.5.
    std::vector<float> x{0.0f,  1.0f,         -1.0f,         2.0f,     -1.5f,
                         1.01f, 0.5f / 32767, -0.5f / 32767, 0.00001f, -1.0f / 254};
    // The fixed seed gives the same samples on each run, and the range to 1.2 makes a part of them
    // clip.
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-1.2f, 1.2f);
    for (int i = 0; i < 2000; i++)
        x.push_back(u(gen));
    for (int bits : {16, 8}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const std::string path = dir.file("c" + std::to_string(bits) + ".wav");
        {
            auto sink = sx_make_wavfile_sink(path.c_str(), 1, 8000, bits);
            EXPECT_EQ(int(x.size()), sink_work(*sink, {x}));
        }
        const std::string name = "wav_convert_" + std::to_string(bits);
        // The same floats go to the script, which stores its own conversion as 32-bit integers for
        // both widths.
        sxtest::write_vector(name + ".in", x);
        oracle("convert " + name + " " + std::to_string(bits));
        std::vector<int32_t> want = sxtest::read_vector<int32_t>(name + ".out");
        std::vector<unsigned char> d = data_bytes(path);
        std::vector<int> got = bits == 16 ? samples16(d) : std::vector<int>(d.begin(), d.end());
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < got.size(); i++)
            ASSERT_EQ(want[i], got[i]) << "x = " << x[i];
        // The first values are also pinned by hand, in case both sides err alike. -1.0 gives
        // -32767 and only values beyond it reach -32768; in 8 bits 1.0 gives 254 and only values
        // beyond it reach 255.
        if (bits == 16)
            EXPECT_EQ((std::vector<int>{0, 32767, -32767, 32767, -32768}),
                      std::vector<int>(got.begin(), got.begin() + 5));
        else
            EXPECT_EQ((std::vector<int>{127, 254, 0, 255, 0, 255}),
                      std::vector<int>(got.begin(), got.begin() + 6));
    }
}

// Gives a two-channel sink a single input. The frames must keep both places, or a reader would
// take every second left sample for a right one.
TEST(WavSink, UnconnectedChannelsWriteZero)
{
    io_scratch dir("wav_sink");
    const std::string path = dir.file("z.wav");
    {
        auto sink = sx_make_wavfile_sink(path.c_str(), 2, 8000, 16);
        EXPECT_EQ(3, sink_work(*sink, {{1.0f, -1.0f, 0.5f}}));
    }
    EXPECT_EQ((std::vector<int>{32767, 0, -32767, 0, 16384, 0}), samples16(data_bytes(path)));
}

// Covers an unsupported width, a path that cannot be opened, and what becomes of files that are
// opened and replaced before any sample reaches them.
TEST(WavSink, SettingsAndRefusals)
{
    io_scratch dir("wav_sink");
    const std::string none = dir.file("none.wav");
    EXPECT_EQ("Invalid bits per sample (supports 8 and 16)",
              sxtest::error_text<std::runtime_error>(
                  [&] { sx_make_wavfile_sink(none.c_str(), 1, 8000, 24); }));
    struct stat st;
    EXPECT_NE(0, stat(none.c_str(), &st)) << "no file";

    // The directory in this path does not exist, so the open fails. The system's reason goes to
    // stderr with the path, while the exception carries only a general text.
    const std::string bad = dir.file("missing/x.wav");
    CaptureStderr();
    EXPECT_EQ("can't open file", sxtest::error_text<std::runtime_error>(
                                     [&] { sx_make_wavfile_sink(bad.c_str(), 1, 8000, 16); }));
    EXPECT_EQ(bad + ": No such file or directory\n", GetCapturedStderr());

    // 24 bits is ignored silently; two opens before work leave the first
    // new file with a bare header.
    const std::string a = dir.file("a.wav"), b = dir.file("b.wav"), c = dir.file("c.wav");
    {
        auto sink = sx_make_wavfile_sink(a.c_str(), 1, 8000, 16);
        CaptureStderr();
        sink->set_bits_per_sample(24);
        EXPECT_EQ("", GetCapturedStderr());
        ASSERT_TRUE(sink->open(b.c_str()));
        ASSERT_TRUE(sink->open(c.c_str()));
        // The switch to a newly opened file takes place in work. This call therefore puts both
        // samples in c, the file opened last, and b has been given up without a sample.
        EXPECT_EQ(2, sink_work(*sink, {{0.5f, 0.25f}}));
    }
    for (const std::string& p : {a, b}) {
        std::vector<std::string> f = header_fields(p, "wav_bare");
        EXPECT_EQ("0", f[3]) << p;
        // A header completed for an empty recording would hold 36 here; 0 shows that the sizes
        // were not filled in.
        EXPECT_EQ("0", f[5]) << "chunk size left at 0";
        EXPECT_EQ("0", f[16]) << p;
        EXPECT_EQ(44u, sxtest::read_file(p).size());
    }
    EXPECT_EQ(sxtest::read_file(a), sxtest::read_file(b));
    std::vector<std::string> f = header_fields(c, "wav_c");
    EXPECT_EQ("16", f[2]);
    EXPECT_EQ("2", f[3]);
}

// A full disk: the message, the file completed and closed, the block done.
TEST(WavSink, WriteErrorFinishes)
{
    // /dev/full can be opened like any file, but writes to it fail for lack of space. 5000 frames
    // of 4 bytes are 20000 bytes, too much for the stream's buffer to hold, so the failure shows
    // up inside work.
    auto sink = sx_make_wavfile_sink("/dev/full", 2, 8000, 16);
    std::vector<std::vector<float>> chans(2, std::vector<float>(5000, 0.25f));
    CaptureStderr();
    EXPECT_EQ(SX_WORK_FINISHED, sink_work(*sink, chans));
    EXPECT_EQ("[sx_wavfile_sink] file i/o error\n", GetCapturedStderr());
    // A call after the failure still takes its 10 frames, so the block can be called again without
    // a second message.
    EXPECT_EQ(10, sink_work(*sink, {std::vector<float>(10), std::vector<float>(10)}))
        << "no file any more: accepted and dropped";
}

// A recording on a file that cannot take it, in a graph: run() returns with
// one line about it (a recording short enough to stay in the stream's
// buffer is lost only when the file is completed), and nothing more comes
// at destruction.
TEST_P(WavFullDisk, LostRecordingIsReportedInOneLine)
{
    io_scratch dir("wav_full");
    const std::string limited = dir.file("limited.wav");
    struct full_case {
        const char* what;
        std::string path;
        size_t limit; // file size limit in bytes, 0 for none
        int nframes;
        std::string line;
    };
    // 100 frames are 200 bytes, which stay in the buffer until the file is completed and then
    // yield the system's message with the path. 20000 frames fail while writing and yield the
    // block's own message. 1500 frames are 3000 bytes, past the limit of 1000.
    const full_case cases[] = {
        {"short recording on /dev/full", "/dev/full", 0, 100,
         "/dev/full: No space left on device\n"},
        {"long recording on /dev/full", "/dev/full", 0, 20000,
         "[sx_wavfile_sink] file i/o error\n"},
        {"short recording past a file size limit", limited, 1000, 1500,
         limited + ": File too large\n"},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The body runs in a child process and reports by its string: empty for success, otherwise
        // what went wrong.
        auto body = [&]() -> std::string {
            // Capturing flushes every stream: it starts before the sink's.
            CaptureStderr();
            sx_top_block_sptr tb = sx_make_top_block("wav_full");
            auto src =
                sx_make_vector_source_f(std::vector<float>(size_t(c.nframes), 0.25f), false, 1);
            auto sink = sx_make_wavfile_sink(c.path.c_str(), 1, 8000, 16);
            tb->connect(src, 0, sink, 0);
            tb->run();
            const std::string err = GetCapturedStderr();
            // A second capture begins before the graph is taken down, so that what run() printed
            // and what destruction prints can be told apart.
            CaptureStderr();
            tb.reset();
            // The graph and this pointer both hold the sink, so it is destroyed only when both are
            // gone.
            sink.reset();
            const std::string after = GetCapturedStderr();
            // Two conditions: the expected line occurs once, and the lines naming the path or the
            // block come to one in all. The second catches a failure that is reported in both
            // styles.
            if (sxtest::line_count(err, c.line) != 1 ||
                sxtest::lines_containing(err, c.path) + sxtest::lines_containing(err, "wavfile") !=
                    1)
                return "run() printed: " + err;
            if (!after.empty())
                return "destruction printed: " + after;
            return "";
        };
        EXPECT_EQ("", c.limit ? sxtest::run_with_file_size_limit(c.limit, body, 20)
                              : sxtest::run_forked(body, 20));
    }
    // Just the case with the size limit can leave this file behind, and then it must have stayed
    // within the limit.
    if (access(limited.c_str(), F_OK) == 0) {
        EXPECT_LE(sxtest::read_file(limited).size(), 1000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, WavFullDisk, testing::Values("TPB", "STS"));

// A short recording on /dev/full is reported, naming the file, wherever the
// file is completed: at close(), at the switch to a file opened next, at
// destruction; so is a file prepared by open() and dropped unused, whose
// header never reached it. A good file beside it comes out whole.
TEST(WavSink, EveryCompletionOfALostFileIsReported)
{
    io_scratch dir("wav_sink_full");
    const std::string good = dir.file("good.wav"), other = dir.file("other.wav");
    // Ten 16-bit samples are 20 bytes, few enough to stay in the stream's buffer, so the loss is
    // found at completion and not in work.
    const std::vector<std::vector<float>> ten(1, std::vector<float>(10, 0.5f));
    struct completion_case {
        const char* what;
        bool full_first;                            // the constructor's file is /dev/full
        // The step runs after ten frames have been written to the constructor's file and before
        // the sink is destroyed.
        std::function<void(sx_wavfile_sink&)> step; // what completes or drops the full file
        int good_frames;                            // frames then in good.wav, -1: none made
    };
    const completion_case cases[] = {
        {"close()", true, [](sx_wavfile_sink& s) { s.close(); }, -1},
        {"switch to the next file", true,
         [&](sx_wavfile_sink& s) {
             ASSERT_TRUE(s.open(good.c_str()));
             // Opening only prepares the next file; it is this call that completes the full one
             // and then writes its ten frames to the good one.
             EXPECT_EQ(10, sink_work(s, ten));
         },
         10},
        {"destruction", true, [](sx_wavfile_sink&) {}, -1},
        {"prepared file replaced", false,
         [&](sx_wavfile_sink& s) {
             // The full file is prepared here and replaced at once, so no sample is ever meant for
             // it. The ten frames already sit in good.wav and must come out unharmed.
             ASSERT_TRUE(s.open("/dev/full"));
             ASSERT_TRUE(s.open(other.c_str()));
         },
         10},
        {"prepared file dropped at destruction", false,
         [](sx_wavfile_sink& s) { ASSERT_TRUE(s.open("/dev/full")); }, 10},
    };
    for (const completion_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Capturing flushes every stream: it starts before the sink's.
        CaptureStderr();
        auto sink = sx_make_wavfile_sink(c.full_first ? "/dev/full" : good.c_str(), 1, 8000, 16);
        EXPECT_EQ(10, sink_work(*sink, ten));
        c.step(*sink);
        sink.reset();
        // The comparison is for equality over the whole life of the sink, so a loss reported in
        // the step must not be reported again at destruction.
        EXPECT_EQ("/dev/full: No space left on device\n", GetCapturedStderr());
        if (c.good_frames >= 0) {
            wave_reading w = read_with_wave(dir, good);
            EXPECT_EQ(c.good_frames, w.nframes);
            EXPECT_EQ(std::vector<int>(size_t(c.good_frames), 16384), w.samples);
        }
        // Both files are removed so that the next case cannot read a leftover. Some cases make
        // neither, and the failing unlink is then of no interest.
        unlink(good.c_str());
        unlink(other.c_str());
    }
}

// open, set_sample_rate and set_bits_per_sample from another thread while
// the graph runs: every file complete, with the rate and width set before
// its open, and the frames of all files together the input once.
TEST(WavSink, LiveSettersKeepEveryFileWhole)
{
    io_scratch dir("wav_sink_live");
    const int n = 200000;
    std::vector<float> in(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        in[size_t(i)] = float(i % 255) / 127.0f - 1.0f; // exact in 8 and 16 bits
    struct file_info {
        std::string path;
        unsigned rate;
        int bits;
    };
    // The list starts with the constructor's file, and the changer adds the ones it opened in
    // order. The main thread reads it after the join.
    std::vector<file_info> files{{dir.file("w0.wav"), 8000, 16}};

    sx_top_block_sptr tb = sx_make_top_block("wav_live");
    auto src = sx_make_vector_source_f(in, false, 1);
    auto sink = sx_make_wavfile_sink(files[0].path.c_str(), 1, 8000, 16);
    tb->connect(src, 0, sink, 0);
    std::atomic<bool> done(false);
    std::thread changer([&] {
        for (int k = 1; !done.load() && k < 200; k++) {
            // The rate is different for each file and the width alternates, so a header with
            // another file's settings would be noticed.
            file_info f{dir.file("w" + std::to_string(k) + ".wav"), 8000u + unsigned(k),
                        k % 2 ? 8 : 16};
            sink->set_bits_per_sample(f.bits);
            sink->set_sample_rate(f.rate);
            if (sink->open(f.path.c_str()))
                files.push_back(f);
            // Changing the width right after the open tests that the opened file has already fixed
            // its own; if it looked again at its first sample, it would come out with the wrong
            // one.
            sink->set_bits_per_sample(k % 2 ? 16 : 8); // for the file after
            std::this_thread::yield();
        }
    });
    // With at most 1024 items a call, 200000 samples need at least 196 calls, which gives the file
    // switches many places to happen.
    tb->start(1024);
    tb->wait();
    done = true;
    // The changer uses the sink, so it is joined before the pointers are dropped. Dropping them
    // completes the last file, which must happen before the script reads it.
    changer.join();
    tb.reset();
    sink.reset();

    std::ofstream listing(dir.file("list"));
    for (const file_info& f : files)
        listing << f.path << "\n";
    listing.close();
    oracle("frames '" + dir.file("list") + "'");
    std::ifstream info(dir.file("list.info"));
    // Collects the samples of all files in the order of opening. A file replaced before any work
    // call has no frames and adds nothing.
    std::vector<int> values;
    for (const file_info& f : files) {
        unsigned rate;
        int width, channels, nframes;
        ASSERT_TRUE(info >> rate >> width >> channels >> nframes) << f.path;
        EXPECT_EQ(f.rate, rate) << f.path;
        EXPECT_EQ(f.bits / 8, width) << f.path;
        EXPECT_EQ(1, channels);
        std::vector<char> pcm = sxtest::read_file(f.path + ".pcm");
        ASSERT_EQ(size_t(nframes * width), pcm.size()) << f.path;
        for (int i = 0; i < nframes; i++) {
            int v;
            if (width == 1) {
                v = static_cast<unsigned char>(pcm[size_t(i)]);
            } else {
                int s =
                    int16_t(uint16_t(static_cast<unsigned char>(pcm[size_t(2 * i)]) |
                                     (static_cast<unsigned char>(pcm[size_t(2 * i + 1)]) << 8)));
                // Brings a 16-bit sample to the 8-bit scale, so both widths can be compared with i
                // % 255: -32767 gives 0, 0 gives 127 and 32767 gives 254. One 8-bit step is about
                // 258 of the 16-bit ones, so rounding cannot reach a neighbour.
                v = int(std::lround((double(s) / 32767 + 1) * 127));
            }
            values.push_back(v);
        }
    }
    // The total and the order together show that no sample was lost or written twice at a switch.
    ASSERT_EQ(size_t(n), values.size());
    for (int i = 0; i < n; i++)
        ASSERT_EQ(i % 255, values[size_t(i)]) << "frame " << i;
}

// Compares the source with scipy on files from the script and from sox, in both widths, with one
// and two channels.
TEST(WavSource, MatchesScipy)
{
    io_scratch dir("wav_source");
    struct Case {
        std::string path;
        int channels;
    } cases[] = {
        {made("src_s16", "s16_3"), 1},
        {made("src_u8", "u8_4"), 1},
        {made("src_stereo5", "stereo5"), 2},
        {made("src_ramp", "ramp"), 2},
        {made("src_fmt18", "fmt18"), 2},
        {sox_file(dir, "sox8.wav", "-r 8000 -b 8 -e unsigned-integer"), 1},
        {sox_file(dir, "sox16.wav", "-r 11025 -b 16 -c 2"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto src = sx_make_wavfile_source(c.path.c_str(), false);
        EXPECT_EQ(c.channels, src->channels());
        EXPECT_EQ(c.channels, src->output_signature()->max_stream_count());
        std::vector<float> want = scipy_frames(c.path, "src_scipy");
        // With 7 frames a call the longer files take several calls, so the position must carry
        // over between them. The floats are compared for equality, not within a tolerance.
        EXPECT_EQ(want, play(*src, c.channels, 7));
    }
    auto s16 = sx_make_wavfile_source(cases[0].path.c_str(), false);
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, -1.0f}), play(*s16, 1, 10));
    auto u8 = sx_make_wavfile_source(cases[1].path.c_str(), false);
    // 8-bit samples are read as v / 128 - 1, so 127 gives -0.0078125 and 255 gives 0.9921875. The
    // sink writes silence as 127, so an 8-bit round trip is not exact.
    EXPECT_EQ((std::vector<float>{-0.0078125f, 0.984375f, -1.0f, 0.9921875f}), play(*u8, 1, 10));
}

// Every sample value of both widths: 16-bit from -32768 / 32767 =
// -1.0000305 up to 1, 8-bit from -1 up to 127 / 128.
TEST(WavSource, EverySampleValueMapsIntoTheStatedRange)
{
    io_scratch dir("wav_source");
    const struct {
        int width, lo, hi;
        float min, max;
    } widths[] = {{2, -32768, 32767, -1.0000305f, 1.0f}, {1, 0, 255, -1.0f, 0.9921875f}};
    for (const auto& w : widths) {
        SCOPED_TRACE(w.width);
        const std::string path = dir.file("all" + std::to_string(w.width) + ".wav");
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        // The file is built with the header and sample routines directly, so each value is put
        // there as it is, with no float conversion in between. The sizes are filled in at the end,
        // once the byte count is known.
        ASSERT_TRUE(sxi_wavheader_write(f, 8000, 1, w.width));
        // v is an int so that the loop can step past 32767 and end.
        for (int v = w.lo; v <= w.hi; v++)
            sxi_wav_write_sample(f, short(v), w.width);
        ASSERT_TRUE(sxi_wavheader_complete(f, unsigned((w.hi - w.lo + 1) * w.width)));
        fclose(f);
        auto src = sx_make_wavfile_source(path.c_str(), false);
        const std::vector<float> got = play(*src, 1, 4096);
        ASSERT_EQ(size_t(w.hi - w.lo + 1), got.size());
        const double scale = w.width == 2 ? 32767 : 128, shift = w.width == 2 ? 0 : 1;
        for (int v = w.lo; v <= w.hi; v++)
            ASSERT_NEAR(double(v) / scale - shift, got[size_t(v - w.lo)], 1e-7) << v;
        // The ends are checked for equality, on top of the tolerance above. The last check
        // confirms that the smallest value comes from the first sample.
        EXPECT_EQ(w.min, *std::min_element(got.begin(), got.end()));
        EXPECT_EQ(w.max, *std::max_element(got.begin(), got.end()));
        EXPECT_EQ(w.min, got.front());
    }
}

TEST(WavSource, RefusesWhatItCannotRead)
{
    io_scratch dir("wav_source");
    const std::string zero = dir.file("zero.wav");
    {
        FILE* f = fopen(zero.c_str(), "wb");
        // A header without samples, its sizes never completed: the format is valid, so the refusal
        // must be the one about missing samples.
        sxi_wavheader_write(f, 8000, 1, 2);
        fclose(f);
    }
    // The cases differ in where they fail. A directory can be opened for reading, but its reads
    // fail, so it counts as an invalid file and not as one that cannot be opened.
    struct Case {
        std::string path;
        const char* text;
    } cases[] = {
        {made("bad_list", "list"), "is not a valid wav file"},
        {made("bad_float", "float"), "is not a valid wav file"},
        {made("bad_bits24", "bits24"), "is not a valid wav file"},
        {made("bad_chans0", "chans0"), "is not a valid wav file"},
        {sox_file(dir, "ext3.wav", "-r 8000 -b 16 -c 3"), "is not a valid wav file"},
        {dir.path(), "is not a valid wav file"},
        {zero, "WAV file does not contain any samples"},
    };
    // Counted once the files exist. Each refusal comes after the file was opened, so a path that
    // forgets to close it would raise the count.
    int before = sxtest::open_fd_count();
    for (const Case& c : cases)
        EXPECT_EQ(c.text, sxtest::error_text<std::runtime_error>(
                              [&] { sx_make_wavfile_source(c.path.c_str(), false); }))
            << c.path;
    EXPECT_EQ(before, sxtest::open_fd_count());

    const std::string missing = dir.file("missing.wav");
    CaptureStderr();
    EXPECT_EQ("can't open file", sxtest::error_text<std::runtime_error>(
                                     [&] { sx_make_wavfile_source(missing.c_str(), false); }));
    EXPECT_EQ(missing + ": No such file or directory\n", GetCapturedStderr());
}

// Three channels (the plain format, which sox writes when told) on two
// outputs: channels 0 and 1 come out, channel 2 is read and dropped.
TEST(WavSource, MoreChannelsThanOutputs)
{
    io_scratch dir("wav_source");
    const std::string path = sox_file(dir, "three.wav", "-t wavpcm -r 8000 -b 16 -c 3");
    auto src = sx_make_wavfile_source(path.c_str(), false);
    EXPECT_EQ(3, src->channels());
    std::vector<float> all = scipy_frames(path, "src_three");
    std::vector<float> want;
    // Keeps two of each three samples. The check on i + 2 stops before a frame that is not whole.
    for (size_t i = 0; i + 2 < all.size(); i += 3) {
        want.push_back(all[i]);
        want.push_back(all[i + 1]);
    }
    EXPECT_EQ(want, play(*src, 2, 7));
}

// Reads a file whose header promises more frames than it holds: what is there must be delivered
// before the complaint ends the stream.
TEST(WavSource, MissingFramesThenTheCorruptionMessage)
{
    auto src = sx_make_wavfile_source(made("src_short", "short").c_str(), false);
    std::vector<int> results;
    CaptureStderr();
    std::vector<float> got = play(*src, 1, 4, &results);
    EXPECT_EQ("[sx_wavfile_source] WAV file has corrupted header or i/o error\n",
              GetCapturedStderr());
    // Six frames are present: a full call of 4, a short one of 2, then the end. Their values are 1
    // to 6, each divided by 32767.
    EXPECT_EQ((std::vector<int>{4, 2, SX_WORK_FINISHED}), results);
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(float(i + 1) / 32767, got[i]);
}

// The source has to start over in the middle of a call instead of returning short at the end of
// the file.
TEST(WavSource, RepeatLoopsInsideACall)
{
    auto src = sx_make_wavfile_source(made("src_rep", "stereo5").c_str(), true);
    std::vector<int> results;
    // Calls of 4 on 5 frames: the second returns frames 4, 0, 1 and 2, across the wrap. The limit
    // of 3 calls is needed because this source never finishes.
    std::vector<float> got = play(*src, 1, 4, &results, 3);
    EXPECT_EQ((std::vector<int>{4, 4, 4}), results);
    std::vector<float> want;
    for (int k : {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1})
        want.push_back(float(100 * k) / 32767);
    EXPECT_EQ(want, got);
}

// A FIFO cannot be rewound: a report, the frames read, then the end.
TEST(WavSource, FailedRewindReportsAndFinishes)
{
    io_scratch dir("wav_source");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::vector<char> bytes = sxtest::read_file(made("src_fifo", "s16_3"));
    // Opening a FIFO blocks until the other end is opened too, so the write side needs its own
    // thread while the source is being made.
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            ssize_t r = write(fd, bytes.data(), bytes.size());
            (void)r;
            ::close(fd);
        }
    });
    auto src = sx_make_wavfile_source(fifo.c_str(), true);
    writer.join();
    std::vector<int> results;
    CaptureStderr();
    std::vector<float> got = play(*src, 1, 8, &results);
    EXPECT_EQ("[sx_wavfile_source] fseek failed\n", GetCapturedStderr());
    // The call asks for 8 frames and meets the end after 3. Those 3 are delivered first, and the
    // failed rewind ends the stream on the next call.
    EXPECT_EQ((std::vector<int>{3, SX_WORK_FINISHED}), results);
    EXPECT_EQ((std::vector<float>{0.0f, 1.0f, -1.0f}), got);
}

// Sink then source is exact for k / 32767.
TEST(WavSource, SinkToSourceIsExact)
{
    io_scratch dir("wav_roundtrip");
    const std::string path = dir.file("r.wav");
    std::vector<float> x;
    // These are the 65535 values for which the sink's rounding gets back the integer k. The source
    // divides it by the same 32767, so the result is the same float, bit for bit.
    for (int k = -32767; k <= 32767; k++)
        x.push_back(float(k) / 32767);
    {
        auto sink = sx_make_wavfile_sink(path.c_str(), 1, 8000, 16);
        sink_work(*sink, {x});
    }
    auto src = sx_make_wavfile_source(path.c_str(), false);
    EXPECT_TRUE(play(*src, 1, 4096) == x);
}

// Runs the source in graphs with each set of parameters, once to the end of a file and once
// repeating without end.
TEST_P(WavSourceGraph, GraphsDeliverWhatScipyReads)
{
    const std::string path = made("ramp", "ramp");
    std::vector<float> want = scipy_frames(path, "scipy");
    {
        sx_top_block_sptr tb = sx_make_top_block("wav_graph");
        auto src = sx_make_wavfile_source(path.c_str(), false);
        auto left = sx_make_vector_sink_f(1), right = sx_make_vector_sink_f(1);
        tb->connect(src, 0, left, 0);
        tb->connect(src, 1, right, 0);
        tb->run(GetParam().max_noutput_items);
        std::vector<float> got;
        for (size_t i = 0; i < left->data().size(); i++) {
            got.push_back(left->data()[i]);
            // at() throws if the right output is shorter than the left, so a missing sample fails
            // the test instead of being read from beyond the end.
            got.push_back(right->data().at(i));
        }
        EXPECT_EQ(want, got);
    }
    // With repeat, 13 frames of a 5-frame file.
    sx_top_block_sptr tb = sx_make_top_block("wav_graph_repeat");
    auto src = sx_make_wavfile_source(made("rep", "stereo5").c_str(), true);
    // The source repeats for ever, so head is what ends the run: 13 frames are two rounds of 5 and
    // 3 more. The file's second channel stays unconnected here.
    auto head = sx_make_head(sizeof(float), 13);
    auto out = sx_make_vector_sink_f(1);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, out, 0);
    tb->run(GetParam().max_noutput_items);
    std::vector<float> rep;
    for (int k = 0; k < 13; k++)
        rep.push_back(float(100 * (k % 5)) / 32767);
    EXPECT_EQ(rep, out->data());
}

INSTANTIATE_TEST_SUITE_P(Schedulers, WavSourceGraph, testing::ValuesIn(sxtest::all_graph_params()),
                         sxtest::graph_param_name);
