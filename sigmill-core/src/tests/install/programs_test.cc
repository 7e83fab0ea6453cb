// Every installed program, started on a command line it rejects or ignores
// and on a machine without its device, ends by an exit status that says
// so, never by a signal, and leaves nothing behind.

#include "child_process.h"

#include <built_programs.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The home of every run: each "hw" name and the default PCM are devices of
// a card that no machine has, so every ALSA open fails as on a machine
// without a sound card. No FunCube Dongle is attached either.
const char NO_SOUND_CARD[] =
    "pcm.!hw { @args [ CARD DEV SUBDEV ] @args.CARD { type string default \"0\" } "
    "@args.DEV { type integer default 0 } @args.SUBDEV { type integer default -1 } "
    "type hw card 31 device $DEV }\n"
    "pcm.!default { type hw card 31 }\n";

// Settings that shorten the timing programs to a run of a few milliseconds.
const std::map<std::string, std::string> NO_SETTINGS;
const std::map<std::string, std::string> SHORT_DOT_TIMER = {{"SX_DOT_TIMER_ROUNDS", "1"}};
const std::map<std::string, std::string> SHORT_NCO_TIMER = {{"SX_NCO_TIMER_SHORT", "1"}};
const std::map<std::string, std::string> QUICK_PROFILE = {{"TESSEL_PROFILE_QUICK", "1"}};

struct program_case {
    const char* name; // the case's name in the test's name
    const char* program;
    std::vector<std::string> args;
    const std::map<std::string, std::string>& env;
    int status;
    // The last line on the standard error stream; "" for none at all, null
    // when it is not checked (progress reports).
    const char* err_last;
};

std::ostream& operator<<(std::ostream& os, const program_case& c)
{
    return os << c.name;
}

// clang-format off
const program_case cases[] = {
    {"ConfigInfoUnknownOption", "sigmill-config-info", {"--bogus"}, NO_SETTINGS, 2,
     "sigmill-config-info: unrecognised option '--bogus'"},
    {"ConfigInfoValueToAFlag", "sigmill-config-info", {"--prefix=/opt"}, NO_SETTINGS, 2,
     "sigmill-config-info: option '--prefix' does not take any arguments"},
    {"ConfigInfoHelp", "sigmill-config-info", {"--help"}, NO_SETTINGS, 1, ""},
    // Any argument asks for the report of every region.
    {"VmcircbufProbeAnyArgument", "vmcircbuf_probe", {"--bogus"}, NO_SETTINGS, 0, nullptr},
    {"TesselProfileIgnoresArguments", "tessel_profile", {"--bogus"}, QUICK_PROFILE, 0, ""},
    {"DotTimerCccIgnoresArguments", "dot_timer_ccc", {"--bogus"}, SHORT_DOT_TIMER, 0, ""},
    {"DotTimerCcfIgnoresArguments", "dot_timer_ccf", {"--bogus"}, SHORT_DOT_TIMER, 0, ""},
    {"DotTimerFccIgnoresArguments", "dot_timer_fcc", {"--bogus"}, SHORT_DOT_TIMER, 0, ""},
    {"DotTimerFffIgnoresArguments", "dot_timer_fff", {"--bogus"}, SHORT_DOT_TIMER, 0, ""},
    {"DotTimerFsfIgnoresArguments", "dot_timer_fsf", {"--bogus"}, SHORT_DOT_TIMER, 0, ""},
    {"DotTimerSccIgnoresArguments", "dot_timer_scc", {"--bogus"}, SHORT_DOT_TIMER, 0, ""},
    {"NcoTimerIgnoresArguments", "nco_timer", {"--bogus"}, SHORT_NCO_TIMER, 0, ""},
    {"VcoTimerIgnoresArguments", "vco_timer", {"--bogus"}, NO_SETTINGS, 0, ""},
    {"FecprobeIgnoresArguments", "fecprobe", {"--bogus"}, NO_SETTINGS, 0, ""},
    {"MuxgenUnknownOption", "muxgen", {"--bogus"}, NO_SETTINGS, 1, "That's all, folks!"},
    {"MuxgenOptionWithoutFile", "muxgen", {"-o"}, NO_SETTINGS, 1, "That's all, folks!"},
    // Relative to the run's empty working folder, whose emptiness after
    // the run shows that nothing was created.
    {"MuxgenFileInAMissingFolder", "muxgen", {"-o", "missing/atsc_viterbi_mux"}, NO_SETTINGS, 2,
     nullptr},
    {"TonedemoWithoutSoundDevice", "tonedemo", {}, NO_SETTINGS, 1, "tonedemo: audio_alsa_sink"},
    {"TonedemoIgnoresArgumentsWithoutSoundDevice", "tonedemo", {"--bogus"}, NO_SETTINGS, 1,
     "tonedemo: audio_alsa_sink"},
    {"NbfmDemoUnknownOption", "nbfm_demo", {"--bogus"}, NO_SETTINGS, 1,
     "nbfm_demo: unrecognised option '--bogus'"},
    {"NbfmDemoValueThatDoesNotConvert", "nbfm_demo", {"--freq", "abc"}, NO_SETTINGS, 1,
     "nbfm_demo: the argument ('abc') for option '--freq' is invalid"},
    {"NbfmDemoMissingValue", "nbfm_demo", {"--freq"}, NO_SETTINGS, 1,
     "nbfm_demo: the required argument for option '--freq' is missing"},
    {"NbfmDemoWithoutDongleOrSoundDevice", "nbfm_demo", {}, NO_SETTINGS, 1,
     "nbfm_demo: audio_alsa_source"},
    // Help builds nothing: -1 from main, whatever devices there are.
    {"NbfmDemoHelp", "nbfm_demo", {"--help"}, NO_SETTINGS, 255, ""},
};
// clang-format on

std::string last_line(const std::string& text)
{
    std::string s = text;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    const size_t nl = s.rfind('\n');
    return nl == std::string::npos ? s : s.substr(nl + 1);
}

std::string joined(const std::vector<std::string>& names)
{
    std::string s;
    for (const std::string& n : names)
        s += " " + n;
    return s;
}

// Makes the folder the working folder for its lifetime; a program started
// meanwhile writes its core file, if any, there.
class scoped_cwd {
  public:
    explicit scoped_cwd(const std::string& path) : d_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~scoped_cwd()
    {
        std::error_code ec;
        std::filesystem::current_path(d_old, ec);
    }
    scoped_cwd(const scoped_cwd&) = delete;
    scoped_cwd& operator=(const scoped_cwd&) = delete;

  private:
    std::filesystem::path d_old;
};

class InstalledProgram : public ::testing::TestWithParam<program_case> {};

TEST_P(InstalledProgram, EndsByItsStatusAndLeavesNothingBehind)
{
    const program_case& c = GetParam();
    const std::map<std::string, std::string> built = sxtest::built_programs();
    const auto program = built.find(c.program);
    if (program == built.end())
        GTEST_SKIP() << c.program << " is not built here (its module was skipped)";

    sxtest::scratch_dir home("program-home");
    sxtest::scratch_dir cwd("program-cwd");
    sxtest::scratch_dir tmp("program-tmp");
    std::ofstream(home.path() + "/.asoundrc") << NO_SOUND_CARD;
    std::map<std::string, std::string> env = c.env;
    env["HOME"] = home.path();
    env["TMP"] = tmp.path();
    env["TMPDIR"] = tmp.path();
    std::vector<std::string> argv = {program->second};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    sxtest::child_options options;
    options.timeout_seconds = 120;

    sxtest::child_result r;
    {
        scoped_cwd in(cwd.path());
        r = sxtest::run_child(argv, env, {}, options);
    }

    ASSERT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(0, r.signal) << "ended by " << strsignal(r.signal) << "\n" << r.err;
    EXPECT_EQ(c.status, r.exit_code) << r.out << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("terminate called")) << r.err;
    if (c.err_last && *c.err_last) {
        EXPECT_EQ(c.err_last, last_line(r.err)) << r.err;
    } else if (c.err_last) {
        EXPECT_EQ("", r.err);
    }
    // No core file, nothing written where it was not asked for, and no
    // shared memory left over.
    EXPECT_TRUE(cwd.entries().empty()) << joined(cwd.entries());
    EXPECT_TRUE(tmp.entries().empty()) << joined(tmp.entries());
    EXPECT_TRUE(sxtest::sysv_segments_of(r.pid).empty());
    EXPECT_TRUE(sxtest::shm_objects_of(r.pid).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, InstalledProgram, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<program_case>& info) {
                             return std::string(info.param.name);
                         });

TEST(InstalledPrograms, EveryBuiltProgramHasACase)
{
    const std::map<std::string, std::string> built = sxtest::built_programs();
    EXPECT_FALSE(built.empty());
    for (const auto& program : built) {
        bool covered = false;
        for (const program_case& c : cases)
            covered = covered || program.first == c.program;
        EXPECT_TRUE(covered) << program.first << " has no case";
    }
}

} // namespace
