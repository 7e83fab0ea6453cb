/*
 * Runs child programs for tests and inspects what a process leaves behind. run_child merges the
 * environment and builds the argument arrays before it forks, lets the child write its output into
 * files of a temporary scratch_dir, and reads them back once the child has been reaped, so large
 * output cannot stall the child on a full pipe. Changes made through scoped_env reach later
 * children because run_child starts from environ. The pid in the result stays useful after the
 * exit, as the key for the two shared memory queries.
 */
#include "child_process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace sxtest {

namespace {

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

child_result run_child(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& unset, const child_options& options)
{
    scratch_dir io("child-io");
    const std::string out_path = io.path() + "/out";
    const std::string err_path = io.path() + "/err";

    std::map<std::string, std::string> merged;
    // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
    for (char** e = environ; *e; e++) {
        const char* eq = std::strchr(*e, '=');
        if (eq)
            merged[std::string(*e, size_t(eq - *e))] = eq + 1;
    }
    // Removal comes before setting, so a name listed in both unset and env ends up set.
    for (const std::string& name : unset)
        merged.erase(name);
    for (const auto& kv : env)
        merged[kv.first] = kv.second;
    // The sanitizer runtime must come first in a process unless told
    // otherwise; a preloaded shim comes before it.
    if (merged.count("LD_PRELOAD")) {
        // Existing options are kept: "a=1" becomes "a=1:verify_asan_link_order=0".
        std::string& opts = merged["ASAN_OPTIONS"];
        opts += (opts.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
    }

    std::vector<std::string> env_strings;
    for (const auto& kv : merged)
        env_strings.push_back(kv.first + "=" + kv.second);
    // These arrays point into the strings' own storage, so env_strings and argv_copy must not grow
    // or change from here until execve.
    std::vector<char*> envp, args;
    for (std::string& s : env_strings)
        envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argv_copy = argv;
    for (std::string& s : argv_copy)
        args.push_back(&s[0]);
    args.push_back(nullptr);

    child_result result;
    pid_t pid = fork();
    if (pid == -1)
        throw std::runtime_error("fork");
    if (pid == 0) {
        FILE* out = std::freopen(out_path.c_str(), "w", stdout);
        FILE* err = std::freopen(err_path.c_str(), "w", stderr);
        // _exit skips the exit handlers and buffered output inherited from the test process.
        if (!out || !err)
            _exit(126);
        // Dropped from the bounding set, the capability is gone from the
        // program that exec starts; a user other than root never had it.
        if (options.obey_file_modes && prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 &&
            geteuid() == 0)
            _exit(125);
        // execve does no PATH search, so argv[0] has to be a path. It returns only on failure.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (options.timeout_seconds > 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
        // With WNOHANG, 0 means the child is still running. Once it has ended, this same call
        // reaps it and fills status.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                // Reaps the killed child, which normally yields signal SIGKILL and exit_code -1. A
                // child that ended just before the kill keeps its own status, though timed_out is
                // set.
                waitpid(pid, &status, 0);
                result.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } else {
        waitpid(pid, &status, 0);
    }
    result.pid = pid;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = slurp(out_path);
    result.err = slurp(err_path);
    return result;
}

std::string self_path()
{
    char buf[4096];
    // readlink adds no terminator, hence the byte held back for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0)
        return "";
    buf[n] = '\0';
    return buf;
}

scratch_dir::scratch_dir(const std::string& tag)
{
    std::string pattern = std::string(SX_TEST_DATA_DIR) + "/" + tag + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the real name.
    if (!mkdtemp(&pattern[0]))
        throw std::runtime_error("mkdtemp " + pattern);
    d_path = pattern;
}

scratch_dir::~scratch_dir()
{
    // With an error code, a failed removal is ignored instead of throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(d_path, ec);
}

std::vector<std::string> scratch_dir::entries() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(d_path))
        names.push_back(entry.path().filename().string());
    return names;
}

scoped_env::~scoped_env()
{
    // Newest first, so that the oldest value wins when a name was changed twice: X absent, set to
    // 1, then to 2, goes back to 1 and is then removed.
    for (auto it = d_saved.rbegin(); it != d_saved.rend(); ++it) {
        if (it->second.first)
            setenv(it->first.c_str(), it->second.second.c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void scoped_env::remember(const std::string& name)
{
    const char* old = std::getenv(name.c_str());
    // The flag tells an absent variable from an empty one. The value is copied because setenv may
    // invalidate the pointer.
    d_saved.push_back({name, {old != nullptr, old ? old : ""}});
}

void scoped_env::set(const std::string& name, const std::string& value)
{
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void scoped_env::unset(const std::string& name)
{
    remember(name);
    unsetenv(name.c_str());
}

std::vector<int> sysv_segments_of(pid_t pid)
{
    // Columns: key shmid perms size cpid lpid ...
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    // Skips the line of column titles.
    std::getline(in, line);
    std::vector<int> ids;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key, shmid, perms, size, cpid;
        if (fields >> key >> shmid >> perms >> size >> cpid && cpid == pid)
            ids.push_back(int(shmid));
    }
    return ids;
}

std::vector<std::string> shm_objects_of(pid_t pid)
{
    // The closing dash keeps pid 12 from matching the objects of pid 123.
    const std::string prefix = "sigmill-" + std::to_string(pid) + "-";
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    return names;
}

} // namespace sxtest
