#pragma once
// Test fixtures of the audio module: a preference provider the test fills,
// and a scratch home whose .asoundrc defines the PCMs the tests play into
// and record from.

#include <sx_prefs.h>
#include <sx_sync_block.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sxtest {

// A preference provider with the values a test sets; installed for its
// lifetime, the previous provider is put back after.
class test_prefs : public sx_prefs {
  public:
    test_prefs();
    ~test_prefs() override;
    test_prefs(const test_prefs&) = delete;
    test_prefs& operator=(const test_prefs&) = delete;

    void set(const std::string& section, const std::string& option, const std::string& value);

    bool has_section(std::string section) override;
    bool has_option(std::string section, std::string option) override;
    std::string get_string(std::string section, std::string option,
                           std::string default_val) override;
    bool get_bool(std::string section, std::string option, bool default_val) override;
    long get_long(std::string section, std::string option, long default_val) override;
    double get_double(std::string section, std::string option, double default_val) override;

  private:
    sx_prefs* d_previous;
    std::map<std::pair<std::string, std::string>, std::string> d_values;
};

// A fresh directory for one test, with HOME pointing at it and a .asoundrc
// in it. The standard PCMs:
//   "sxnull"    the null device
//   "sxfile"    a file device over null writing raw frames to path("file.raw")
//   "sxfile_in" a file device reading raw frames from path("in.raw")
//   "hw"        overridden: "hw:0,0" writes to path("hw.raw") and reads
//               from path("hw_in.raw")
//   type "sxtest" the scripted test device (see pcmplugin/sxtest_pcm.c)
// plus the extra definitions given, in which "@DIR@" stands for the
// directory. ALSA's cached configuration is dropped on entry and on exit,
// so the next open reads the file in force. The directory, HOME and the
// configuration are put back by the destructor.
class alsa_home {
  public:
    explicit alsa_home(const std::string& extra = "");
    ~alsa_home();
    alsa_home(const alsa_home&) = delete;
    alsa_home& operator=(const alsa_home&) = delete;

    const std::string& dir() const { return d_dir; }
    std::string path(const std::string& name) const { return d_dir + "/" + name; }

    // The whole content of a file in the directory.
    std::vector<char> read(const std::string& name) const;
    void write(const std::string& name, const std::vector<char>& bytes) const;

  private:
    std::string d_dir;
    bool d_had_home;
    std::string d_old_home;
};

// The text that f writes to the standard error stream while it runs.
std::string stderr_of(const std::function<void()>& f);

// The running test's suite and name, fit for a file name.
std::string test_file_tag();

// Calls a sink's work directly with the given input streams.
int call_sink_work(const std::shared_ptr<sx_sync_block>& sink,
                   const std::vector<std::vector<float>>& streams, int noutput_items);

// Calls a source's work directly into nout fresh streams of noutput_items
// items, cut to what it produced.
int call_source_work(const std::shared_ptr<sx_sync_block>& source,
                     std::vector<std::vector<float>>& out, size_t nout, int noutput_items);

// Bytes of a vector of plain values.
template <typename T> std::vector<char> bytes_of(const std::vector<T>& v)
{
    const char* p = reinterpret_cast<const char*>(v.data());
    return std::vector<char>(p, p + v.size() * sizeof(T));
}

template <typename T> std::vector<T> values_of(const std::vector<char>& b)
{
    std::vector<T> v(b.size() / sizeof(T));
    std::copy(b.begin(), b.begin() + v.size() * sizeof(T), reinterpret_cast<char*>(v.data()));
    return v;
}

} // namespace sxtest
