#pragma once
// Runs a program in a child process with a chosen environment and collects
// its exit status and output, for tests that must observe a fresh process
// (preferences, statics chosen once, leftovers after exit, fault injection).

#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace sxtest {

struct child_result {
    pid_t pid = -1;
    int exit_code = -1; // -1 when ended by a signal
    int signal = 0;     // the signal that ended it, else 0
    bool timed_out = false;
    std::string out;
    std::string err;
};

struct child_options {
    // Above 0: the child is killed after this many seconds (timed_out set),
    // so that a hang fails the test instead of stopping the suite.
    int timeout_seconds = 0;
    // The child runs without the capability that lets root write where a
    // file's mode forbids it, so that a directory of mode 0555 is read-only
    // for it as for any user. Exit status 125 when that cannot be arranged.
    bool obey_file_modes = false;
};

// Runs argv[0] with argv; `env` entries are set (an empty optional value is
// not supported: use `unset` for removal) on top of the test's environment.
child_result run_child(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env = {},
                       const std::vector<std::string>& unset = {},
                       const child_options& options = {});

// The path of the running program, so that a test can run itself.
std::string self_path();

// A fresh, empty directory under the build tree's data dir; removed with
// its content by the destructor.
class scratch_dir {
  public:
    explicit scratch_dir(const std::string& tag);
    ~scratch_dir();
    const std::string& path() const { return d_path; }
    // Names of the entries in the directory.
    std::vector<std::string> entries() const;

  private:
    std::string d_path;
};

// Sets (or, with unset(), removes) environment variables for its lifetime
// and puts the previous values back.
class scoped_env {
  public:
    scoped_env() = default;
    ~scoped_env();
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;
    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);

  private:
    void remember(const std::string& name);
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> d_saved;
};

// System V segments whose creator is `pid`, read from /proc/sysvipc/shm
// (the table that `ipcs -m` shows).
std::vector<int> sysv_segments_of(pid_t pid);

// Entries of /dev/shm whose name starts with "sigmill-<pid>-".
std::vector<std::string> shm_objects_of(pid_t pid);

} // namespace sxtest
