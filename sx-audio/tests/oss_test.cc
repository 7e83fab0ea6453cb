// The OSS sink and source on a scripted device behind the blocks' system
// call table, and on the real calls' error paths.

#include "audio_fixture.h"

#include <audio_oss_sink.h>
#include <audio_oss_source.h>
#include <audio_registry.h>
#include <oss_device.h>
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <fcntl.h>
#include <linux/soundcard.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The scripted device. Each call is logged; ioctl answers, write and read
// sizes and failures are taken from the scripts in order.
struct fake_dsp {
    // One entry per call, in call order, with the value or size that was asked for, not what was
    // granted. A write of 960 bytes that accepts 100 is logged as "write 960".
    std::vector<std::string> log;
    // While nonzero, every open fails with this errno. Unlike the scripts it is not used up.
    int open_errno = 0;
    // Per request: the answers in order; an answer below 0 fails with that
    // errno, otherwise it is written back. Without an answer the value is
    // left as asked.
    std::map<unsigned long, std::deque<int>> answers;
    // The bytes accepted by all writes together; a short write adds only its part.
    std::vector<char> written;
    std::deque<ssize_t> write_script; // at most this many bytes, or -errno
    std::vector<char> to_read;
    // Must not exceed to_read.size(), because fake_read() subtracts the two as unsigned numbers.
    // Reset it whenever to_read is replaced by shorter data.
    size_t read_pos = 0;
    std::deque<ssize_t> read_script; // at most this many bytes, or -errno
    // Counts successful opens only, so that equal opens and closes mean no descriptor was left
    // open.
    int opens = 0;
    int closes = 0;
};

// The call table holds plain functions without a context argument, so they find the device through
// this pointer. It is set only between SetUp() and TearDown().
fake_dsp* dsp = nullptr;
// Some expected log lines spell this number out as 77 and must change with it.
constexpr int FAKE_FD = 77;

int fake_open(const char* path, int flags)
{
    dsp->log.push_back(std::string("open ") + path + " " + std::to_string(flags));
    // A failed open is logged but not counted in opens, since there is nothing to close.
    if (dsp->open_errno) {
        errno = dsp->open_errno;
        return -1;
    }
    dsp->opens++;
    return FAKE_FD;
}

int fake_ioctl(int fd, unsigned long request, int* arg)
{
    // Logged before the answer is written back, so that the entry shows the value the block asked
    // for.
    std::ostringstream s;
    s << "ioctl " << fd << " 0x" << std::hex << request << std::dec << " " << *arg;
    dsp->log.push_back(s.str());
    // A request without a script gets an empty queue here and is granted as asked.
    auto& q = dsp->answers[request];
    if (q.empty())
        return 0;
    int a = q.front();
    q.pop_front();
    // A negative answer is an errno: -EINVAL makes the call return -1 with errno EINVAL. An answer
    // such as 8 to a format request of 16 succeeds but changes the value, as a device does that
    // picks another setting.
    if (a < 0) {
        errno = -a;
        return -1;
    }
    *arg = a;
    return 0;
}

ssize_t fake_write(int, const void* buf, size_t n)
{
    dsp->log.push_back("write " + std::to_string(n));
    size_t k = n;
    if (!dsp->write_script.empty()) {
        ssize_t s = dsp->write_script.front();
        dsp->write_script.pop_front();
        // The sign is tested before the cast below. As a size_t a negative entry would be huge,
        // and the write would accept everything.
        if (s < 0) {
            errno = int(-s);
            return -1;
        }
        // An entry only limits the write: 100 against 960 bytes accepts 100, 0 accepts none, and
        // 1000 accepts all 960.
        k = std::min(k, size_t(s));
    }
    const char* p = static_cast<const char*>(buf);
    dsp->written.insert(dsp->written.end(), p, p + k);
    return ssize_t(k);
}

ssize_t fake_read(int, void* buf, size_t n)
{
    dsp->log.push_back("read " + std::to_string(n));
    // Once the data is used up this is 0, which read() returns at the end of a file. Tests that
    // need the end of the stream rely on it.
    size_t k = std::min(n, dsp->to_read.size() - dsp->read_pos);
    if (!dsp->read_script.empty()) {
        ssize_t s = dsp->read_script.front();
        dsp->read_script.pop_front();
        if (s < 0) {
            errno = int(-s);
            return -1;
        }
        k = std::min(k, size_t(s));
    }
    std::memcpy(buf, dsp->to_read.data() + dsp->read_pos, k);
    dsp->read_pos += k;
    return ssize_t(k);
}

int fake_close(int fd)
{
    dsp->log.push_back("close " + std::to_string(fd));
    dsp->closes++;
    return 0;
}

// The entries follow the member order of oss_io_calls, with read before write although the
// functions above are defined the other way round.
const sigmill::detail::oss_io_calls fake_calls = {fake_open, fake_ioctl, fake_read, fake_write,
                                                  fake_close};

// Installs a fresh scripted device and the "oss" preference for one test.
class OssFake : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The device is in place before the calls that use it are installed, and TearDown() goes
        // the opposite way, so the fake calls do not meet a null pointer.
        dsp = &d_dsp;
        sigmill::detail::set_oss_io(&fake_calls);
        d_prefs.set("audio", "audio_module", "oss");
    }
    void TearDown() override
    {
        // Blocks are locals of the test bodies and have closed their descriptors by now. The table
        // has to go because OssReal below needs the real calls.
        sigmill::detail::set_oss_io(nullptr);
        dsp = nullptr;
    }
    fake_dsp d_dsp;
    sxtest::test_prefs d_prefs;
};

// The log lines compared below contain these codes as hexadecimal text. If the header had other
// values, this test would say so directly.
TEST(OssRequestCodes, AreThoseOfTheOssInterface)
{
    EXPECT_EQ(0xC0045005ul, static_cast<unsigned long>(SNDCTL_DSP_SETFMT));
    EXPECT_EQ(0xC0045006ul, static_cast<unsigned long>(SNDCTL_DSP_CHANNELS));
    EXPECT_EQ(0xC0045002ul, static_cast<unsigned long>(SNDCTL_DSP_SPEED));
    EXPECT_EQ(16, AFMT_S16_LE);
}

TEST_F(OssFake, SinkOpensTheDefaultDeviceAndAsksForS16Stereo)
{
    auto sink = audio_make_sink(48000);
    EXPECT_EQ("audio_oss_sink", sink->name());
    const std::string fd = std::to_string(FAKE_FD);
    // The order matters as well as the values: open, format, channels, rate. There is no close yet
    // because the sink is still alive.
    EXPECT_EQ((std::vector<std::string>{
                  "open /dev/dsp " + std::to_string(O_WRONLY), "ioctl " + fd + " 0xc0045005 16",
                  "ioctl " + fd + " 0xc0045006 2", "ioctl " + fd + " 0xc0045002 48000"}),
              d_dsp.log);
    // The default latency is 5 ms: 48000 * 0.005 = 240 frames.
    EXPECT_EQ(240, sink->output_multiple());
    EXPECT_EQ(1, sink->input_signature()->min_stream_count());
    EXPECT_EQ(2, sink->input_signature()->max_stream_count());
    sink.reset();
    EXPECT_EQ(1, d_dsp.closes);
}

TEST_F(OssFake, SourceOpensTheDefaultDeviceForReading)
{
    auto src = audio_make_source(8000);
    EXPECT_EQ("audio_oss_source", src->name());
    // The source makes the same four calls as the sink, so entry 0 is the open and entry 3 the
    // rate. at() throws if the log is shorter.
    EXPECT_EQ("open /dev/dsp " + std::to_string(O_RDONLY), d_dsp.log.at(0));
    EXPECT_EQ("ioctl 77 0xc0045002 8000", d_dsp.log.at(3));
    EXPECT_EQ(40, src->output_multiple());
    EXPECT_EQ(2, src->output_signature()->max_stream_count());
}

TEST_F(OssFake, ChunkFollowsTheLatencyWithAOneMillisecondFloor)
{
    struct chunk_case {
        const char* latency;
        int rate;
        int chunk;
    };
    // The rows with nullptr test the default latency and must stay first, since a preference set
    // by a later row is not cleared again. 44100 * 0.02 gives 882, while 8000 * 0.0002 is only 1.6
    // and is raised to one millisecond, 8 frames.
    const chunk_case cases[] = {{nullptr, 8000, 40},
                                {nullptr, 48000, 240},
                                {"0.0002", 8000, 8},
                                {"0.02", 44100, 882},
                                // Not durations at all: the floor as well.
                                {"nan", 8000, 8},
                                {"inf", 8000, 8},
                                {"-inf", 8000, 8}};
    for (const chunk_case& c : cases) {
        if (c.latency)
            d_prefs.set("audio_oss", "latency", c.latency);
        EXPECT_EQ(c.chunk, audio_make_sink(c.rate)->output_multiple()) << c.rate;
        EXPECT_EQ(c.chunk, audio_make_source(c.rate)->output_multiple()) << c.rate;
    }
}

TEST_F(OssFake, DevicePreferencesNameTheDevices)
{
    d_prefs.set("audio_oss", "default_output_device", "/dev/dsp1");
    d_prefs.set("audio_oss", "default_input_device", "/dev/dsp2");
    audio_make_sink(48000);
    audio_make_source(48000);
    // A device named in the call wins over the preference.
    audio_make_sink(48000, "/dev/dsp3");
    std::vector<std::string> opens;
    // Keeps the entries that begin with "open" and cuts off the flags after the last space. The
    // blocks above are temporaries, so closes stand between the opens in the log.
    for (const auto& l : d_dsp.log)
        if (l.rfind("open", 0) == 0)
            opens.push_back(l.substr(0, l.rfind(' ')));
    EXPECT_EQ((std::vector<std::string>{"open /dev/dsp1", "open /dev/dsp2", "open /dev/dsp3"}),
              opens);
}

TEST_F(OssFake, SinkWritesSaturatedS16FramesInWholeChunks)
{
    auto sink = audio_make_sink(48000);
    // Drops the calls made by the constructor, so that the log compared below holds only writes.
    d_dsp.log.clear();
    std::vector<float> a(480), b(480);
    for (size_t i = 0; i < 480; i++) {
        a[i] = -1.0f + float(i) / 240.0f;
        b[i] = 0.3f * float(i % 7) - 0.9f;
    }
    a[0] = 1.0f;
    a[1] = -1.0f;
    a[2] = 0.5f;
    a[3] = 1.5f;
    a[4] = -1.5f;
    // Mono: each sample on both channels.
    ASSERT_EQ(480, sxtest::call_sink_work(sink, {a}, 480));
    // 480 frames are two chunks of 240, each 240 * 2 channels * 2 bytes = 960 bytes.
    EXPECT_EQ((std::vector<std::string>{"write 960", "write 960"}), d_dsp.log);
    std::vector<int16_t> mono = sxtest::values_of<int16_t>(d_dsp.written);
    ASSERT_EQ(960u, mono.size());
    // Samples are scaled by 32767 and truncated: 0.5 gives 16383.5 and becomes 16383. Values
    // outside the range are clamped, so 1.5 gives 32767 and -1.5 gives -32768, one step below the
    // -32767 of -1.0.
    EXPECT_EQ((std::vector<int16_t>{32767, 32767, -32767, -32767, 16383, 16383, 32767, 32767,
                                    -32768, -32768}),
              std::vector<int16_t>(mono.begin(), mono.begin() + 10));
    // Two inputs interleave, against the same conversion of the oracle.
    d_dsp.written.clear();
    ASSERT_EQ(480, sxtest::call_sink_work(sink, {a, b}, 480));
    // The oracle's input file holds all of the first channel and then all of the second, while the
    // sink writes the two interleaved.
    std::vector<float> all(a);
    all.insert(all.end(), b.begin(), b.end());
    sxtest::write_vector("oss_sink_in.f32", all);
    sxtest::run_oracle("audio_samples.py",
                       "sink '" + sxtest::data_dir() + "/oss_sink_in.f32' 2 s16 oss_sink_out.raw");
    EXPECT_EQ(sxtest::read_vector<char>("oss_sink_out.raw"), d_dsp.written);
    // The comparison above is an EXPECT, so the files are removed even when it fails.
    std::remove((sxtest::data_dir() + "/oss_sink_in.f32").c_str());
    std::remove((sxtest::data_dir() + "/oss_sink_out.raw").c_str());
}

TEST_F(OssFake, SinkNeverReadsBeyondTheCount)
{
    auto sink = audio_make_sink(48000);
    d_dsp.log.clear();
    // Exactly 250 samples, one chunk and 10 more. The second write must shrink to 10 * 4 = 40
    // bytes, because converting a full chunk would read past the end of the vector.
    std::vector<float> a(250, 0.25f);
    ASSERT_EQ(250, sxtest::call_sink_work(sink, {a}, 250));
    EXPECT_EQ((std::vector<std::string>{"write 960", "write 40"}), d_dsp.log);
    EXPECT_EQ(0, sxtest::call_sink_work(sink, {a}, 0));
}

TEST_F(OssFake, SinkCompletesShortAndInterruptedWrites)
{
    auto sink = audio_make_sink(48000);
    d_dsp.log.clear();
    // The first write accepts 100 of 960 bytes, leaving 860. The interrupted one and the one that
    // accepts 0 leave that unchanged, 500 more leave 360, and the fifth write finds the script
    // empty and takes the rest.
    d_dsp.write_script = {100, -EINTR, 0, 500};
    std::vector<float> a(240, 0.5f);
    ASSERT_EQ(240, sxtest::call_sink_work(sink, {a}, 240));
    EXPECT_EQ(
        (std::vector<std::string>{"write 960", "write 860", "write 860", "write 860", "write 360"}),
        d_dsp.log);
    // 240 frames on two channels make 480 equal values, so a byte lost or sent twice between the
    // partial writes would show.
    EXPECT_EQ(std::vector<int16_t>(480, 16383), sxtest::values_of<int16_t>(d_dsp.written));
}

TEST_F(OssFake, SinkFinishesAfterAFailedWrite)
{
    auto sink = audio_make_sink(48000);
    // Only the first of the two chunks meets an error, yet the call reports the end of the block
    // and not a count of samples.
    d_dsp.write_script = {-EIO};
    std::vector<float> a(480, 0.5f);
    int r = 0;
    std::string err = sxtest::stderr_of([&] { r = sxtest::call_sink_work(sink, {a}, 480); });
    EXPECT_EQ(SX_WORK_FINISHED, r);
    EXPECT_EQ("audio_oss_sink: write: Input/output error\n", err);
}

TEST_F(OssFake, ConstructionMessagesAndFailures)
{
    const unsigned long FMT = SNDCTL_DSP_SETFMT, CH = SNDCTL_DSP_CHANNELS, SPD = SNDCTL_DSP_SPEED;
    struct ctor_case {
        std::map<unsigned long, std::deque<int>> answers;
        bool throws;
        const char* err; // with @ for the block's name
    };
    // A negative answer fails the request and any other replaces the value asked for. A second
    // entry for the rate answers the retry at 8000; without one the retry succeeds. A different
    // rate, as in the last case, is accepted without a message.
    const ctor_case cases[] = {
        {{{FMT, {-EINVAL}}}, true, "@: /dev/dsp ioctl failed\n/dev/dsp: Invalid argument\n"},
        {{{FMT, {8}}}, false, "@: unable to support format 16\n  card requested 8 instead.\n"},
        {{{CH, {-EINVAL}}}, true, "@: could not set STEREO mode: Invalid argument\n"},
        {{{CH, {1}}}, true, "@: could not set STEREO mode: Success\n"},
        {{{SPD, {-EINVAL}}}, false, "@: /dev/dsp: invalid sampling_rate 48000\n"},
        {{{SPD, {-EINVAL, -EINVAL}}},
         true,
         "@: /dev/dsp: invalid sampling_rate 48000\n@: failed to set sampling_rate to 8000\n"},
        {{{SPD, {44100}}}, false, ""},
    };
    for (const char* name : {"audio_oss_sink", "audio_oss_source"}) {
        const bool is_sink = std::string(name) == "audio_oss_sink";
        for (const ctor_case& c : cases) {
            // Assigning to the member keeps its address, so the global pointer stays valid and
            // each case starts with an empty log and zero counts.
            d_dsp = fake_dsp();
            d_dsp.answers = c.answers;
            std::string what;
            errno = 0;
            std::string err = sxtest::stderr_of([&] {
                what = sxtest::error_text<std::runtime_error>([&] {
                    // When the device grants one channel the request itself succeeds and leaves
                    // errno alone, but the message still prints it. Clearing it here gives the
                    // "Success" expected above instead of a leftover error.
                    errno = 0;
                    if (is_sink)
                        audio_make_sink(48000);
                    else
                        audio_make_source(48000);
                });
            });
            std::string want = c.err;
            // Replaces each @ in turn; the search can restart from the front because the block
            // names contain none.
            for (size_t p = want.find('@'); p != std::string::npos; p = want.find('@'))
                want.replace(p, 1, name);
            EXPECT_EQ(want, err) << name;
            // "<no exception>" is what error_text() gives when the constructor returns normally.
            EXPECT_EQ(c.throws ? std::string(name) : std::string("<no exception>"), what)
                << name << " " << want;
            // The descriptor is released whether or not construction failed.
            EXPECT_EQ(d_dsp.opens, d_dsp.closes) << name << " " << want;
        }
        // A retry at 8000 is asked with 8000.
        d_dsp = fake_dsp();
        d_dsp.answers = {{SPD, {-EINVAL}}};
        sxtest::stderr_of([&] {
            if (is_sink)
                audio_make_sink(48000);
            else
                audio_make_source(48000);
        });
        // Guards the subtraction below, which is unsigned. The last entry is the close of the
        // temporary block, so the one before it is the retry.
        ASSERT_LE(2u, d_dsp.log.size());
        EXPECT_EQ("ioctl 77 0xc0045002 8000", d_dsp.log[d_dsp.log.size() - 2]) << name;
    }
}

TEST_F(OssFake, AChunkBelowOneSampleIsRefusedAndTheDeviceReleased)
{
    // At 100 samples per second 5 ms is half a sample and the 1 ms floor a tenth, so the chunk
    // comes out as 0. The refusal is an invalid_argument, not the runtime_error of the device
    // failures.
    EXPECT_EQ("sx_block::set_output_multiple",
              sxtest::error_text<std::invalid_argument>([] { audio_make_sink(100); }));
    EXPECT_EQ("sx_block::set_output_multiple",
              sxtest::error_text<std::invalid_argument>([] { audio_make_source(100); }));
    // The chunk is refused only after the device was opened, so both failed constructors have a
    // descriptor to release.
    EXPECT_EQ(2, d_dsp.opens);
    EXPECT_EQ(2, d_dsp.closes);
}

TEST_F(OssFake, OpenFailuresNameTheDevice)
{
    d_dsp.open_errno = EACCES;
    std::string what;
    std::string err = sxtest::stderr_of([&] {
        what = sxtest::error_text<std::runtime_error>([] { audio_make_sink(48000, "/dev/x"); });
    });
    EXPECT_EQ("audio_oss_sink", what);
    EXPECT_EQ("audio_oss_sink: /dev/x: Permission denied\n", err);
}

TEST_F(OssFake, SourceConvertsAndCompletesShortReads)
{
    auto src = audio_make_source(48000);
    std::vector<int16_t> s(2 * 240);
    // Spreads the samples over the whole 16-bit range by wrapping: i = 22 gives 30082, and i = 23
    // gives 32813, which becomes -32723.
    for (size_t i = 0; i < s.size(); i++)
        s[i] = int16_t(i * 2731 - 30000);
    s[0] = 16384;
    s[1] = -32768;
    s[2] = 32767;
    d_dsp.to_read = sxtest::bytes_of(s);
    // Three short reads make up one chunk of 960 bytes: 400 leave 560, 4 leave 556, and the last
    // limit is above what remains.
    d_dsp.read_script = {400, 4, 1000};
    d_dsp.log.clear();
    std::vector<std::vector<float>> out;
    // More than a chunk asked: exactly one chunk, read until complete.
    ASSERT_EQ(240, sxtest::call_source_work(src, out, 2, 1000));
    EXPECT_EQ((std::vector<std::string>{"read 960", "read 560", "read 556"}), d_dsp.log);
    // The divisor is 32767, so 16384 comes out just above 0.5 and -32768 just below -1. Samples
    // alternate between left and right, which puts s[2] in the second frame of the left output.
    EXPECT_EQ(0.50001526f, out[0][0]);
    EXPECT_EQ(-1.0000305f, out[1][0]);
    EXPECT_EQ(1.0f, out[0][1]);
    sxtest::write_vector("oss_source_in.raw", s);
    sxtest::run_oracle("audio_samples.py", "oss_source '" + sxtest::data_dir() +
                                               "/oss_source_in.raw' oss_source_out.f32");
    std::vector<float> want = sxtest::read_vector<float>("oss_source_out.f32");
    std::remove((sxtest::data_dir() + "/oss_source_in.raw").c_str());
    std::remove((sxtest::data_dir() + "/oss_source_out.f32").c_str());
    // The oracle writes the 240 left samples first and then the 240 right ones.
    EXPECT_EQ(std::vector<float>(want.begin(), want.begin() + 240), out[0]);
    EXPECT_EQ(std::vector<float>(want.begin() + 240, want.end()), out[1]);
}

TEST_F(OssFake, SourceReadsOnlyWhatIsAskedAndOneOutputTakesTheLeft)
{
    auto src = audio_make_source(48000);
    std::vector<int16_t> s = {100, -100, 200, -200, 300, -300};
    d_dsp.to_read = sxtest::bytes_of(s);
    d_dsp.log.clear();
    std::vector<std::vector<float>> out;
    // Two frames are 8 bytes even with a single output, because the device stays in stereo and the
    // right samples are read and left out. The third frame stays unread.
    ASSERT_EQ(2, sxtest::call_source_work(src, out, 1, 2));
    EXPECT_EQ((std::vector<std::string>{"read 8"}), d_dsp.log);
    // Computed in double and rounded to float once, so that the comparison can be exact.
    EXPECT_EQ((std::vector<float>{float(100 * (1.0 / 32767)), float(200 * (1.0 / 32767))}), out[0]);
}

TEST_F(OssFake, SourceFailures)
{
    auto src = audio_make_source(48000);
    std::vector<std::vector<float>> out;
    // A failed read ends the block.
    d_dsp.to_read.assign(4000, 0);
    // Data is waiting in to_read, so the end of the block comes from the error and not from an
    // empty device.
    d_dsp.read_script = {-EIO};
    int r = 0;
    std::string err = sxtest::stderr_of([&] { r = sxtest::call_source_work(src, out, 1, 240); });
    EXPECT_EQ(SX_WORK_FINISHED, r);
    EXPECT_EQ("audio_oss_source: Input/output error\n", err);
    // A partial frame is an internal error.
    d_dsp.read_script = {6};
    std::string what;
    err = sxtest::stderr_of([&] {
        what = sxtest::error_text<std::runtime_error>(
            [&] { sxtest::call_source_work(src, out, 1, 240); });
    });
    EXPECT_EQ("internal error", what);
    EXPECT_EQ("audio_oss_source: internal error.\n", err);
    // The end of the device's data: what was read, then the end.
    d_dsp.to_read.assign(40, 0);
    // The short read above moved the position on, and the new data starts from its beginning.
    d_dsp.read_pos = 0;
    d_dsp.read_script.clear();
    // 40 bytes are 10 frames. The next read returns 0, so the call hands over the incomplete
    // chunk, and only the call after it, which gets nothing, reports the end.
    EXPECT_EQ(10, sxtest::call_source_work(src, out, 2, 240));
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::call_source_work(src, out, 2, 240));
}

class OssFakeGraph : public OssFake, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override
    {
        // The variable is set before the base fixture's setup and removed after its teardown, so
        // it covers the whole test body.
        setenv("SX_SCHEDULER", GetParam(), 1);
        OssFake::SetUp();
    }
    void TearDown() override
    {
        OssFake::TearDown();
        unsetenv("SX_SCHEDULER");
    }
};

TEST_P(OssFakeGraph, BytesAndFloatsDoNotDependOnCallSizes)
{
    // Nine whole chunks. The two channels repeat after 101 and 37 samples, so swapped or shifted
    // channels would not match.
    std::vector<float> a(240 * 9), b(240 * 9);
    for (size_t i = 0; i < a.size(); i++) {
        a[i] = float(i % 101) / 50.0f - 1.0f;
        b[i] = float(i % 37) / 18.0f - 1.0f;
    }
    std::vector<char> want;
    std::vector<float> want_l, want_r;
    // The first round, with the largest limit, provides the reference for the other two. 1 and 7
    // check that splitting the work does not change the stream.
    for (int max_items : {100000, 1, 7}) {
        d_dsp = fake_dsp();
        {
            // The inner scope destroys the graph and its sink before the device is replaced
            // further down, so the sink's close does not land on the next device.
            auto tb = sx_make_top_block("top");
            auto sink = audio_make_sink(48000);
            tb->connect(sx_make_vector_source_f(a, false, 1), 0, sink, 0);
            tb->connect(sx_make_vector_source_f(b, false, 1), 0, sink, 1);
            tb->run(max_items);
        }
        if (want.empty())
            want = d_dsp.written;
        // Two channels of 2 bytes: 4 * 2160 = 8640 bytes, with nothing lost at the end of the
        // stream.
        EXPECT_EQ(4 * a.size(), d_dsp.written.size()) << max_items;
        EXPECT_EQ(want, d_dsp.written) << max_items;

        // The bytes played come back as floats through the source.
        std::vector<char> played = d_dsp.written;
        d_dsp = fake_dsp();
        // The copy was taken before the device was reset, which empties written.
        d_dsp.to_read = played;
        auto tb = sx_make_top_block("top");
        auto src = audio_make_source(48000);
        auto l = sx_make_vector_sink_f(1);
        auto r = sx_make_vector_sink_f(1);
        tb->connect(src, 0, l, 0);
        tb->connect(src, 1, r, 0);
        // No head is needed: the run ends by itself when the device has no more data and its read
        // returns 0.
        tb->run(max_items);
        if (want_l.empty()) {
            want_l = l->data();
            want_r = r->data();
        }
        EXPECT_EQ(a.size(), l->data().size()) << max_items;
        EXPECT_EQ(want_l, l->data()) << max_items;
        EXPECT_EQ(want_r, r->data()) << max_items;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, OssFakeGraph, ::testing::Values("TPB", "STS"));

TEST(OssReal, AMissingPathAndARegularFileFail)
{
    // No call table is installed in this test, so the blocks use the real system calls on files in
    // this directory.
    sxtest::alsa_home home; // a scratch directory
    sxtest::test_prefs prefs;
    prefs.set("audio", "audio_module", "oss");
    std::string what;
    std::string err = sxtest::stderr_of([&] {
        what = sxtest::error_text<std::runtime_error>(
            [&] { audio_make_sink(48000, home.path("nodsp")); });
    });
    EXPECT_EQ("audio_oss_sink", what);
    EXPECT_EQ("audio_oss_sink: " + home.path("nodsp") + ": No such file or directory\n", err);

    // A regular file opens without trouble, so the failure comes one step later, from the first
    // ioctl, with the system's text for a descriptor that is not a device.
    home.write("plain", {'x'});
    for (const char* name : {"audio_oss_sink", "audio_oss_source"}) {
        err = sxtest::stderr_of([&] {
            what = sxtest::error_text<std::runtime_error>([&] {
                if (std::string(name) == "audio_oss_sink")
                    audio_make_sink(48000, home.path("plain"));
                else
                    audio_make_source(48000, home.path("plain"));
            });
        });
        EXPECT_EQ(name, what);
        EXPECT_EQ(std::string(name) + ": " + home.path("plain") + " ioctl failed\n" +
                      home.path("plain") + ": Inappropriate ioctl for device\n",
                  err);
    }
}

} // namespace
