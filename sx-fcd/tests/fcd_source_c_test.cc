// The FunCube Dongle source: its setters' HID commands against a scripted
// dongle, its samples from an ALSA file device in a scratch home, and the
// receiver program's command line.

#include <fcd.h>
#include <fcd_hid.h>
#include <fcd_source_c.h>
#include <sx_fir_filter.h>
#include <sx_firdes.h>
#include <sx_head.h>
#include <sx_quadrature_demod_cf.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>

#include <oracle.h>

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using sigmill::detail::fcd_hid_calls;
using sigmill::detail::set_fcd_hid;

// Every command report written; every reply good.
std::vector<std::vector<unsigned char>> sent;
// One listing entry, path and handle serve every open, since they are statics that stay valid for
// the whole run; nothing here is allocated per call.
hid_device_info info;
char path[] = "fcd";
int token;

hid_device_info* enumerate(unsigned short, unsigned short)
{
    // Zeroing also leaves the `next` link null, so a caller walking the list finds exactly one
    // dongle whatever ids it asked for.
    std::memset(&info, 0, sizeof(info));
    info.path = path;
    return &info;
}
// The entry is a static, so there is nothing to release.
void free_enum(hid_device_info*) {}
hid_device* open_path(const char*)
{
    // The address of `token` is just a non-null handle; none of these functions looks behind it.
    return reinterpret_cast<hid_device*>(&token);
}
int write_report(hid_device*, const unsigned char* d, size_t n)
{
    // Keeps a copy of the whole report, so indices match the wire layout: byte 0 is ahead of the
    // command, byte 1 is the command and the payload starts at byte 2. There is no lock, so a test
    // must not read `sent` while another thread is calling setters.
    sent.emplace_back(d, d + n);
    return int(n);
}
int read_report(hid_device*, unsigned char* d, size_t, int)
{
    // Echoes the command of the newest report, so a write must have come before any read; `sent`
    // must not be empty here.
    d[0] = sent.back()[1];
    d[1] = 1;
    return 65;
}
void close_dev(hid_device*) {}
// The order must follow the members of fcd_hid_calls: list, free the list, open, write, read,
// close.
const fcd_hid_calls calls = {enumerate, free_enum, open_path, write_report, read_report, close_dev};

// A scratch home whose "fcdin" is a stereo file device holding in.raw.
class FcdSource : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // A writable array rather than a literal, because mkdtemp replaces the X's in place.
        char templ[] = SX_TEST_DATA_DIR "/fcd-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        d_dir = templ;
        const char* home = std::getenv("HOME");
        d_old_home = home ? home : "";
        // For capture, ALSA's file plugin takes its data from `infile` while the null slave stands
        // in for hardware. The stream closes at the end of the statement, so the configuration is
        // on disk before ALSA looks for it.
        std::ofstream(d_dir + "/.asoundrc")
            << "pcm.fcdin { type file slave.pcm \"null\" file \"" << d_dir << "/tee.raw\" infile \""
            << d_dir << "/in.raw\" format \"raw\" }\n";
        // Creates an empty in.raw so that the device can be opened in tests that need no samples;
        // the sample tests replace it before they make the source.
        std::ofstream(d_dir + "/in.raw").close();
        setenv("HOME", d_dir.c_str(), 1);
        // ALSA caches its configuration tree. Dropping it makes the next open read .asoundrc
        // again, this time from the scratch home.
        snd_config_update_free_global();
        sent.clear();
        set_fcd_hid(&calls);
    }
    void TearDown() override
    {
        set_fcd_hid(nullptr);
        // Drops the tree that was read from the scratch directory, so that a later test does not
        // find "fcdin" pointing at deleted files.
        snd_config_update_free_global();
        setenv("HOME", d_old_home.c_str(), 1);
        EXPECT_EQ(0, std::system(("rm -rf '" + d_dir + "'").c_str()));
    }

    // The payload of the last command sent, n bytes from byte 2.
    static std::vector<unsigned char> last(size_t n)
    {
        // Copies out of the newest report, so at least one must have been sent; byte 2 is the
        // first one after the command.
        return std::vector<unsigned char>(sent.back().begin() + 2, sent.back().begin() + 2 + n);
    }
    static uint32_t last_u32()
    {
        // The payload is little-endian. The top byte is widened to uint32_t before its shift,
        // because a promoted int would overflow for values of 0x80 and up.
        return last(4)[0] | last(4)[1] << 8 | last(4)[2] << 16 | uint32_t(last(4)[3]) << 24;
    }

    std::string d_dir;
    std::string d_old_home;
};

TEST_F(FcdSource, FrequenciesAreCorrectedAndRangeChecked)
{
    auto src = fcd_make_source_c("fcdin");
    EXPECT_EQ("fcd_source_c", src->name());
    EXPECT_TRUE(sent.empty()); // construction sends nothing
    // The expected value shows that a new source starts with a correction of 120 ppm: 145500000 x
    // (1 - 0.00012) = 145482540. Command 101 carries Hz.
    src->set_freq(145500000);
    EXPECT_EQ(101, sent.back()[1]);
    EXPECT_EQ(145482540u, last_u32());
    // Refused calls are seen by the report count staying the same, so the four calls below share
    // one check.
    const size_t n = sent.size();
    src->set_freq(49999999);
    src->set_freq(2000000001);
    src->set_freq(4.9e7f);
    src->set_freq_khz(49999);
    EXPECT_EQ(n, sent.size());
    // Both limits are inclusive, and it is the requested frequency that is checked: 50000000 is
    // corrected to 49994000, below the limit, and is still sent.
    src->set_freq(50000000);
    src->set_freq(2000000000);
    EXPECT_EQ(n + 2, sent.size());
    src->set_freq(1.0e8f);
    EXPECT_EQ(99988000u, last_u32());
    // kHz: 145500000 x (1 - 0.00012) / 1000 = 145482.54, truncated.
    src->set_freq_khz(145500);
    EXPECT_EQ(100, sent.back()[1]);
    EXPECT_EQ((std::vector<unsigned char>{0x4A, 0x38, 0x02}), last(3)); // 145482
    // A new correction re-tunes the last requested frequency.
    src->set_freq(100000000);
    // With no correction the dongle gets exactly 100000000, which shows that the frequency is
    // remembered as requested; scaling the value already corrected would give 99988000.
    src->set_freq_corr(0);
    EXPECT_EQ(101, sent.back()[1]);
    EXPECT_EQ(100000000u, last_u32());
}

TEST_F(FcdSource, CorrectionBeforeAnyFrequencySendsNothing)
{
    auto src = fcd_make_source_c("fcdin");
    // A correction re-tunes only once a frequency has been asked for; here there is none to send.
    src->set_freq_corr(10);
    EXPECT_TRUE(sent.empty());
}

TEST_F(FcdSource, GainsAndCorrections)
{
    auto src = fcd_make_source_c("fcdin");
    struct lna_case {
        float gain;
        unsigned char code;
    };
    // Each gain goes to the nearest step, and a tie goes to the lower one: 27.5 lies midway
    // between 25 and 30 and gives 13 (25 dB), -3.75 gives 0 (-5 dB). The codes are not contiguous:
    // -2.5 dB is 1 but 0 dB is 4, so a code cannot be computed from the gain by one linear rule.
    const lna_case lna[] = {{30, 14}, {27.5f, 13}, {20, 12},    {17, 11}, {15, 10},
                            {12, 9},  {10, 8},     {7, 7},      {5, 6},   {2, 5},
                            {0, 4},   {-2, 1},     {-3.75f, 0}, {-5, 0}};
    for (const lna_case& c : lna) {
        src->set_lna_gain(c.gain);
        EXPECT_EQ(110, sent.back()[1]) << c.gain;
        EXPECT_EQ(c.code, last(1)[0]) << c.gain;
    }
    // The threshold itself counts as off; the gain must be above 4 dB to switch the mixer gain on.
    src->set_mixer_gain(4.0f);
    EXPECT_EQ(114, sent.back()[1]);
    EXPECT_EQ(0, last(1)[0]);
    src->set_mixer_gain(4.5f);
    EXPECT_EQ(1, last(1)[0]);
    // 0.5 -> 16384 (0x4000), -0.25 -> -8192 (0xE000).
    src->set_dc_corr(0.5, -0.25);
    EXPECT_EQ(106, sent.back()[1]);
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0x40, 0x00, 0xE0}), last(4));
    // The payload order is the reverse of the arguments: the phase (-0.25, 0xE000) goes first and
    // the amplitude gain (0.5, 0x4000) second, each low byte first. The DC pair above keeps its
    // argument order.
    src->set_iq_corr(0.5, -0.25);
    EXPECT_EQ(108, sent.back()[1]);
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0xE0, 0x00, 0x40}), last(4));
    // +1.0 is held at 32767 (0x7FFF), -1.0 is -32768 (0x8000).
    src->set_dc_corr(1.0, -1.0);
    EXPECT_EQ((std::vector<unsigned char>{0xFF, 0x7F, 0x00, 0x80}), last(4));
    const size_t n = sent.size();
    // One value in range does not save the pair: neither half is sent when the other is outside.
    src->set_dc_corr(1.5, 0.0);
    src->set_iq_corr(0.0, -1.01);
    EXPECT_EQ(n, sent.size());
}

TEST_F(FcdSource, NonFiniteValuesSendNothingAndChangeNothing)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();
    // A labelled call, so that a failure in the loop names the value that got through.
    struct refused {
        const char* what;
        std::function<void(fcd_source_c&)> call;
    };
    // Infinite gains are expected to be refused like NaN, not held at the nearest end of the
    // range. For the two-value setters NaN is tried in both places, since a check of the first
    // alone would miss it.
    const refused cases[] = {
        {"freq NaN", [&](fcd_source_c& s) { s.set_freq(fnan); }},
        {"freq +inf", [&](fcd_source_c& s) { s.set_freq(finf); }},
        {"freq -inf", [&](fcd_source_c& s) { s.set_freq(-finf); }},
        {"lna NaN", [&](fcd_source_c& s) { s.set_lna_gain(fnan); }},
        {"lna +inf", [&](fcd_source_c& s) { s.set_lna_gain(finf); }},
        {"lna -inf", [&](fcd_source_c& s) { s.set_lna_gain(-finf); }},
        {"mixer NaN", [&](fcd_source_c& s) { s.set_mixer_gain(fnan); }},
        {"mixer +inf", [&](fcd_source_c& s) { s.set_mixer_gain(finf); }},
        {"mixer -inf", [&](fcd_source_c& s) { s.set_mixer_gain(-finf); }},
        {"dc NaN first", [&](fcd_source_c& s) { s.set_dc_corr(dnan, 0.0); }},
        {"dc NaN second", [&](fcd_source_c& s) { s.set_dc_corr(0.0, dnan); }},
        {"dc +inf", [&](fcd_source_c& s) { s.set_dc_corr(dinf, 0.0); }},
        {"iq NaN first", [&](fcd_source_c& s) { s.set_iq_corr(dnan, 0.0); }},
        {"iq NaN second", [&](fcd_source_c& s) { s.set_iq_corr(0.0, dnan); }},
        {"iq -inf", [&](fcd_source_c& s) { s.set_iq_corr(0.0, -dinf); }},
    };
    auto src = fcd_make_source_c("fcdin");
    // Gives the source a valid frequency first, so that the final re-tune has something to send
    // and would expose a refused value that had been stored.
    src->set_freq(100000000);
    for (const refused& c : cases) {
        const size_t n = sent.size();
        c.call(*src);
        EXPECT_EQ(n, sent.size()) << c.what;
    }
    // The requested frequency is still the last finite one.
    src->set_freq_corr(0);
    EXPECT_EQ(101, sent.back()[1]);
    EXPECT_EQ(100000000u, last_u32());
}

TEST_F(FcdSource, SamplesAreTheJoinedSoundChannels)
{
    // Stereo S32 frames (the file device takes the first format offered).
    std::vector<int32_t> frames;
    // Makes 4800 interleaved frames, more than the 4000 the head lets through. The shift is done
    // unsigned so that high bits drop off without signed overflow, which also yields negative
    // samples: i = 67 gives 2173227008, read back as -2121740288.
    for (int i = 0; i < 2 * 4800; i++)
        frames.push_back(static_cast<int32_t>(static_cast<uint32_t>(i * 7919) << 12));
    // The temporary stream is closed at the end of this statement, so the samples are on disk
    // before the source opens the device.
    std::ofstream(d_dir + "/in.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(frames.data()),
               std::streamsize(frames.size() * sizeof(int32_t)));
    auto tb = sx_make_top_block("top");
    auto src = fcd_make_source_c("fcdin");
    // Ends the stream after 4000 samples, which is what lets wait() return.
    auto head = sx_make_head(sizeof(sx_complex), 4000);
    auto vs = sx_make_vector_sink_c(1);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, vs, 0);
    // The setters may be called while the graph runs.
    tb->start();
    // This thread alone causes reports while the graph runs, and the main thread leaves `sent`
    // untouched, so the unlocked vector is not shared.
    std::thread setter([&] {
        for (int i = 0; i < 20; i++) {
            src->set_freq(100000000 + i);
            src->set_lna_gain(float(i));
        }
    });
    setter.join();
    tb->wait();
    ASSERT_EQ(4000u, vs->data().size());
    for (size_t i = 0; i < 4000; i++) {
        // Exact equality holds because the samples are multiples of 4096: at most 19 magnitude
        // bits remain, which fit a float, and scaling by 2^-31 changes only the exponent. Even
        // entries are the in-phase channel, odd ones the quadrature.
        const sx_complex want(float(frames[2 * i]) * (1.0f / 2147483648.0f),
                              float(frames[2 * i + 1]) * (1.0f / 2147483648.0f));
        ASSERT_EQ(want, vs->data()[i]) << i;
    }
}

TEST_F(FcdSource, ReceiverChainRecoversTheModulatingTone)
{
    // One second of a 1 kHz tone at 5 kHz deviation, carrier at half scale.
    sxtest::run_oracle("nbfm.py", "gen in.raw 96000 96000 1000 5000 0.5");
    // The script leaves its output in the shared data directory; the rename puts it over the empty
    // in.raw that SetUp made, before the source is built.
    ASSERT_EQ(0,
              std::rename((sxtest::data_dir() + "/in.raw").c_str(), (d_dir + "/in.raw").c_str()));
    // The chain nbfm_demo builds between the dongle and the sound output.
    const std::vector<float> taps =
        sx_firdes::low_pass(1.0, 96000.0, 5000.0, 1000.0, sx_firdes::WIN_HAMMING, 6.76);
    // One second at 96000, halved by the filter, gives 48000 audio samples; stopping at 46080
    // leaves 1920 to spare, so the head is filled before the input runs out.
    const size_t n = 46080; // 0.96 s of audio at 48000
    auto tb = sx_make_top_block("nbfm");
    auto src = fcd_make_source_c("fcdin");
    // Decimates by 2, from 96000 to the 48000 samples per second of the audio.
    auto filter = sx_make_fir_filter_ccf(2, taps);
    // The gain is 48000 / (2 pi x 5000): the full 5 kHz deviation turns the phase by about 0.6545
    // radians per sample, which this scales to 1.
    auto demod = sx_make_quadrature_demod_cf(1.5278875f);
    auto head = sx_make_head(sizeof(float), n);
    auto vs = sx_make_vector_sink_f(1);
    tb->connect(src, 0, filter, 0);
    tb->connect(filter, 0, demod, 0);
    tb->connect(demod, 0, head, 0);
    tb->connect(head, 0, vs, 0);
    tb->run();
    const std::vector<float> got = vs->data();
    ASSERT_EQ(n, got.size());

    // The numpy model of the same chain, from the same device samples.
    sxtest::write_vector("nbfm_taps.f32", taps);
    // The model gets the very taps and device samples the chain used, so a difference can come
    // only from the filtering and demodulation.
    sxtest::run_oracle("nbfm.py", "model '" + d_dir + "/in.raw' '" + sxtest::data_dir() +
                                      "/nbfm_taps.f32' 2 1.5278875 nbfm_want.f64");
    const std::vector<double> want = sxtest::read_vector<double>("nbfm_want.f64");
    // The model may produce more samples than the head let through; the first n are compared.
    ASSERT_LE(n, want.size());
    for (size_t i = 0; i < n; i++)
        ASSERT_NEAR(want[i], got[i], 1e-4) << i;

    // After the filter's transient, a 1 kHz tone of amplitude 1. The 5 kHz
    // cut-off trims the sidebands of this modulation index (5), leaving odd
    // harmonics near 0.1 (3 kHz, 7 kHz) and nothing stronger.
    sxtest::write_vector("nbfm_audio.f32", got);
    sxtest::run_oracle("nbfm.py",
                       "tone '" + sxtest::data_dir() + "/nbfm_audio.f32' 48000 960 nbfm_tone.f64");
    const std::vector<double> tone = sxtest::read_vector<double>("nbfm_tone.f64");
    ASSERT_EQ(3u, tone.size());
    EXPECT_DOUBLE_EQ(1000.0, tone[0]);
    EXPECT_NEAR(1.0, tone[1], 0.05);
    EXPECT_LT(tone[2], 0.15);
    // These files lie in the shared data directory, outside the scratch home, so TearDown does not
    // remove them.
    for (const char* f :
         {"/in.raw", "/nbfm_taps.f32", "/nbfm_want.f64", "/nbfm_audio.f32", "/nbfm_tone.f64"})
        std::remove((sxtest::data_dir() + f).c_str());
    // Building and running the chain sends the dongle nothing.
    EXPECT_TRUE(sent.empty());
}

TEST(NbfmDemo, HelpPrintsTheOptionsAndReturnsMinusOne)
{
    const std::string out = std::string(SX_TEST_DATA_DIR) + "/nbfm_help.txt";
    const int rc = std::system((std::string(SX_NBFM_DEMO) + " --help > '" + out + "'").c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    // An exit status keeps only the low 8 bits, so a return of -1 from the program arrives as 255.
    EXPECT_EQ(255, WEXITSTATUS(rc));
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    // Finding the text at position 0 means that the output begins with it; the strings below may
    // stand anywhere, so column spacing is left free.
    EXPECT_EQ(0u, text.find("Narrow band FM receiver example\nCommand line options:\n")) << text;
    for (const char* s :
         {"--help", "This help message", "--device arg (=hw:1)", "Audio input device",
          "--freq arg (=145500)", "RF frequency in kHz", "--gain arg (=20)", "LNA gain in dB"})
        EXPECT_NE(std::string::npos, text.find(s)) << s << "\n" << text;
}

// nbfm_demo with the emulated dongle preloaded in place of hidapi, in a
// scratch home whose hw devices are file devices and whose default output
// discards what it is given.
class NbfmDemoRun : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char templ[] = SX_TEST_DATA_DIR "/nbfm-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        d_dir = templ;
        // The "!" replaces ALSA's own definitions instead of merging with them. The @args block
        // keeps the usual card, device and subdevice parameters, so that a name such as "hw:1"
        // still parses although every card leads to the same input file.
        std::ofstream(d_dir + "/.asoundrc")
            << "pcm.!hw { @args [ CARD DEV SUBDEV ] @args.CARD { type string default \"0\" } "
               "@args.DEV { type integer default 0 } @args.SUBDEV { type integer default -1 } "
               "type file slave.pcm \"null\" file \"/dev/null\" infile \""
            << d_dir << "/hw_in.raw\" format \"raw\" }\n"
            << "pcm.!default { type file slave.pcm \"null\" file \"/dev/null\" format \"raw\" }\n";
        std::ofstream(d_dir + "/hw_in.raw").close();
    }
    void TearDown() override { EXPECT_EQ(0, std::system(("rm -rf '" + d_dir + "'").c_str())); }

    // Starts the program with args, waits until the dongle has had `want`
    // reports (or the program ended, or 30 s passed), then stops it by its
    // id. Returns the reports; alive tells whether it was still running.
    std::vector<std::string> run(const std::vector<std::string>& args, size_t want, bool& alive)
    {
        const std::string log = d_dir + "/hid.log";
        // Keeps the caller's sanitizer options and turns off the link order check, which would
        // stop an AddressSanitizer build because the preloaded library comes ahead of its runtime.
        const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        std::vector<std::string> env = {"HOME=" + d_dir, "LD_PRELOAD=" SX_FAKE_HIDAPI,
                                        "SX_FAKE_HID_LOG=" + log,
                                        "ASAN_OPTIONS=" + asan + ":verify_asan_link_order=0"};
        for (char** e = environ; *e; e++) {
            const std::string v = *e;
            // rfind with position 0 tests for a prefix and returns 0 on a match, so a variable is
            // copied when none of the three matches. That keeps the inherited values from
            // appearing beside the ones set above.
            if (v.rfind("HOME=", 0) && v.rfind("LD_PRELOAD=", 0) && v.rfind("ASAN_OPTIONS=", 0))
                env.push_back(v);
        }
        std::vector<std::string> argv = {SX_NBFM_DEMO};
        argv.insert(argv.end(), args.begin(), args.end());
        // These hold pointers into the strings of `argv` and `env`, so neither vector may change
        // from here until execve. Both arrays must end in a null pointer.
        std::vector<char*> cargv, cenv;
        for (std::string& a : argv)
            cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        for (std::string& e : env)
            cenv.push_back(&e[0]);
        cenv.push_back(nullptr);
        const std::string out = d_dir + "/out.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            // The first open empties the file and the second appends to it, so stdout and stderr
            // are both collected in out.txt.
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(out.c_str(), "a", stderr))
                _exit(126);
            execve(cargv[0], cargv.data(), cenv.data());
            // Reached only when execve fails. _exit leaves without running the exit handlers and
            // buffered output copied from the test process.
            _exit(127);
        }
        std::vector<std::string> lines;
        alive = false;
        int status = 0;
        // Polls up to 3000 times, 10 ms apart, which makes the 30 s limit.
        for (int i = 0; i < 3000; i++) {
            lines.clear();
            // Reopened on each pass to read the log from its start. Until the first report the
            // file does not exist, and the failed open simply yields no lines.
            std::ifstream in(log);
            for (std::string l; std::getline(in, l);)
                lines.push_back(l);
            // With WNOHANG, waitpid returns 0 while the child runs. Once it has ended this call
            // also reaps it, so the loop must stop and the id must not be used again.
            alive = waitpid(pid, &status, WNOHANG) == 0;
            if (!alive || lines.size() >= want)
                break;
            usleep(10000);
        }
        if (alive) {
            // Signals the child only if it has not been reaped, then blocks until it is gone, so
            // that its output is complete and the scratch directory is no longer in use.
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
        }
        std::ifstream o(out);
        d_output.assign(std::istreambuf_iterator<char>(o), std::istreambuf_iterator<char>());
        return lines;
    }

    std::string d_dir;
    // What the program printed in the last run, kept for checks and failure messages.
    std::string d_output;
};

TEST_F(NbfmDemoRun, DefaultsTuneTheDongleAndRunTheReceiver)
{
    bool alive = false;
    // The codes are in hex: 64 is command 100, tuning in kHz, and 6E is command 110, the LNA gain.
    // The payload follows low byte first.
    const std::vector<std::string> got = run({}, 2, alive);
    // 145500 kHz less 120 ppm is 145482 kHz (0x02384A); 20 dB is LNA code 12.
    EXPECT_EQ((std::vector<std::string>{"64 4A 38 02 00", "6E 0C 00 00 00"}), got) << d_output;
    // Still running: "hw:1" and the default output opened and the graph runs.
    EXPECT_TRUE(alive) << d_output;
}

TEST_F(NbfmDemoRun, AFrequencyOutOfRangeLeavesTheDongleUntuned)
{
    bool alive = false;
    // 3000 kHz is below the 50000 limit, so just the gain report is expected, with code 0 for -5
    // dB. The program tunes before it sets the gain, as the default run shows, so a tuning report
    // would already be in the log when this one arrives.
    const std::vector<std::string> got = run({"--freq", "3000", "--gain", "-5"}, 1, alive);
    EXPECT_EQ((std::vector<std::string>{"6E 00 00 00 00"}), got) << d_output;
    EXPECT_TRUE(alive) << d_output;
}

TEST_F(NbfmDemoRun, HelpSendsNothing)
{
    // Starts as true so that the check below proves run() saw the program end.
    bool alive = true;
    const std::vector<std::string> got = run({"--help"}, 1, alive);
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(alive);
    EXPECT_EQ(0u, d_output.find("Narrow band FM receiver example\n")) << d_output;
}

// A command line the option parser rejects ends the program with status 1
// and the parser's message, before anything is built.
TEST(NbfmDemo, RejectedCommandLinesReportTheParserError)
{
    struct bad_case {
        const char* args;
        const char* message;
    };
    // The arguments go through the shell unquoted, so "--freq abc" reaches the program as two
    // words.
    const bad_case cases[] = {
        {"--bogus", "unrecognised option '--bogus'"},
        {"--freq abc", "the argument ('abc') for option '--freq' is invalid"},
        {"--gain 2x", "the argument ('2x') for option '--gain' is invalid"},
        {"--freq", "the required argument for option '--freq' is missing"},
    };
    const std::string out = std::string(SX_TEST_DATA_DIR) + "/nbfm_bad.out";
    const std::string err = std::string(SX_TEST_DATA_DIR) + "/nbfm_bad.err";
    for (const bad_case& c : cases) {
        const int rc = std::system(
            (std::string(SX_NBFM_DEMO) + " " + c.args + " > '" + out + "' 2> '" + err + "'")
                .c_str());
        // Status 1 sets a rejected command line apart from --help, which ends with 255.
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << c.args;
        std::ifstream o(out), e(err);
        const std::string stdout_text((std::istreambuf_iterator<char>(o)),
                                      std::istreambuf_iterator<char>());
        const std::string stderr_text((std::istreambuf_iterator<char>(e)),
                                      std::istreambuf_iterator<char>());
        EXPECT_EQ("", stdout_text) << c.args;
        EXPECT_NE(std::string::npos, stderr_text.find(c.message)) << c.args << "\n" << stderr_text;
    }
    // Removed once after the loop, as the redirections of each case empty both files first.
    std::remove(out.c_str());
    std::remove(err.c_str());
}

} // namespace
