/*
 * Swaps process-wide state for the length of a test and calls blocks without a flow graph. The
 * preference provider replaces the singleton, and the scratch home replaces HOME and drops ALSA's
 * cached configuration, so that PCM names resolve through the .asoundrc written here. Both undo
 * their change in the destructor, so nested objects have to end in reverse order of their
 * creation. The work helpers turn vectors of floats into the pointer lists that a block's work
 * takes, and stderr_of collects what blocks print meanwhile.
 */
#include "audio_fixture.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sxtest {

test_prefs::test_prefs() : d_previous(sx_prefs::singleton())
{
    sx_prefs::set_singleton(this);
}

test_prefs::~test_prefs()
{
    sx_prefs::set_singleton(d_previous);
}

void test_prefs::set(const std::string& section, const std::string& option,
                     const std::string& value)
{
    d_values[{section, option}] = value;
}

bool test_prefs::has_section(std::string section)
{
    // Sections are not stored on their own: one exists as long as some option has been set in it.
    for (const auto& kv : d_values)
        if (kv.first.first == section)
            return true;
    return false;
}

bool test_prefs::has_option(std::string section, std::string option)
{
    return d_values.count({section, option}) != 0;
}

std::string test_prefs::get_string(std::string section, std::string option, std::string default_val)
{
    auto it = d_values.find({section, option});
    return it == d_values.end() ? default_val : it->second;
}

bool test_prefs::get_bool(std::string section, std::string option, bool default_val)
{
    auto it = d_values.find({section, option});
    if (it == d_values.end())
        return default_val;
    // Any other stored text, "yes" or "True" for instance, counts as false. The default applies
    // just when the option is not set.
    return it->second == "1" || it->second == "true";
}

long test_prefs::get_long(std::string section, std::string option, long default_val)
{
    auto it = d_values.find({section, option});
    // std::stol throws on text that does not start with a number, so a test that sets a bad value
    // gets an exception and not the default.
    return it == d_values.end() ? default_val : std::stol(it->second);
}

double test_prefs::get_double(std::string section, std::string option, double default_val)
{
    auto it = d_values.find({section, option});
    return it == d_values.end() ? default_val : std::stod(it->second);
}

namespace {

std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the marker is
    // not expanded again.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

// The "!" replaces the system's own hw definition instead of merging with it. The @args entries
// are ALSA syntax and stay, since just the exact markers @DIR@ and @PLUGIN@ are replaced.
const char* standard_asoundrc = R"(
pcm_type.sxtest { lib "@PLUGIN@" }
pcm.sxnull { type null }
pcm.sxfile { type file slave.pcm "null" file "@DIR@/file.raw" format "raw" }
pcm.sxfile_in {
  type file slave.pcm "null" file "@DIR@/file_in_tee.raw" infile "@DIR@/in.raw" format "raw"
}
pcm.!hw {
  @args [ CARD DEV SUBDEV ]
  @args.CARD { type string default "0" }
  @args.DEV { type integer default 0 }
  @args.SUBDEV { type integer default -1 }
  type file
  slave.pcm "null"
  file "@DIR@/hw.raw"
  infile "@DIR@/hw_in.raw"
  format "raw"
}
)";

} // namespace

alsa_home::alsa_home(const std::string& extra) : d_had_home(false)
{
    std::string templ = std::string(SX_TEST_DATA_DIR) + "/alsa-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    d_dir = buf.data();
    const char* home = std::getenv("HOME");
    if (home) {
        d_had_home = true;
        d_old_home = home;
    }
    std::string rc = replace_all(std::string(standard_asoundrc) + extra, "@DIR@", d_dir);
    rc = replace_all(rc, "@PLUGIN@", SX_TEST_PCM_PLUGIN);
    std::ofstream(d_dir + "/.asoundrc") << rc;
    // Empty recordings, so that the infile of "sxfile_in" and "hw" exists even in a test that
    // writes none.
    write("in.raw", {});
    write("hw_in.raw", {});
    // The memory factory the runtime chose under the previous home, so that
    // it is not probed again (with its report) under this one.
    if (d_had_home) {
        const std::string pref = "/.sigmill/prefs/sx_vmcircbuf_default_factory";
        std::ifstream in(d_old_home + pref, std::ios::binary);
        if (in) {
            std::string cmd = "mkdir -p '" + d_dir + "/.sigmill/prefs'";
            if (std::system(cmd.c_str()) == 0)
                std::ofstream(d_dir + pref, std::ios::binary) << in.rdbuf();
        }
    }
    setenv("HOME", d_dir.c_str(), 1);
    snd_config_update_free_global();
}

// A block that holds a PCM should be declared after the home, so that it is closed before the
// directory goes. A failed removal is reported as a test failure, because a destructor must not
// throw.
alsa_home::~alsa_home()
{
    snd_config_update_free_global();
    if (d_had_home)
        setenv("HOME", d_old_home.c_str(), 1);
    else
        unsetenv("HOME");
    std::string cmd = "rm -rf '" + d_dir + "'";
    if (std::system(cmd.c_str()) != 0)
        ADD_FAILURE() << "could not remove " << d_dir;
}

std::vector<char> alsa_home::read(const std::string& name) const
{
    std::ifstream in(path(name), std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

void alsa_home::write(const std::string& name, const std::vector<char>& bytes) const
{
    std::ofstream out(path(name), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Needs a running test. Parameterized tests have slashes in both names: suite
// "Schedulers/AlsaSourceGraph" and test "FloatsDoNotDependOnCallSizes/0" give
// "Schedulers_AlsaSourceGraph_FloatsDoNotDependOnCallSizes_0".
std::string test_file_tag()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : n)
        if (c == '/')
            c = '_';
    return n;
}

// The lengths are not checked: each stream must hold at least the items that work reads for
// noutput_items.
int call_sink_work(const std::shared_ptr<sx_sync_block>& sink,
                   const std::vector<std::vector<float>>& streams, int noutput_items)
{
    std::vector<const void*> in;
    for (const auto& s : streams)
        in.push_back(s.data());
    std::vector<void*> out;
    return sink->work(noutput_items, in, out);
}

int call_source_work(const std::shared_ptr<sx_sync_block>& source,
                     std::vector<std::vector<float>>& out, size_t nout, int noutput_items)
{
    // The fill value lies outside the -1 to 1 range of samples, so an item that work counted but
    // did not write stands out. On a negative result the streams keep their full length.
    out.assign(nout, std::vector<float>(size_t(noutput_items), -7.0f));
    std::vector<const void*> in;
    std::vector<void*> o;
    for (auto& s : out)
        o.push_back(s.data());
    int r = source->work(noutput_items, in, o);
    if (r >= 0)
        for (auto& s : out)
            s.resize(size_t(r));
    return r;
}

std::string stderr_of(const std::function<void()>& f)
{
    testing::internal::CaptureStderr();
    try {
        f();
    } catch (...) {
        // The capture has to be ended before the exception goes on, since GoogleTest allows one
        // stderr capture at a time. For the same reason calls of stderr_of cannot be nested.
        testing::internal::GetCapturedStderr();
        throw;
    }
    return testing::internal::GetCapturedStderr();
}

} // namespace sxtest
