/*
 * Runs a private jackd and a recording helper as child processes and ties their lifetimes to
 * fixture objects. The server object takes a machine-wide lock, clears leftovers, forks jackd,
 * points the environment at it and polls until a client can be opened. The probe then connects to
 * that default server, so it must be created after the server and destroyed before it. Samples
 * pass between test and helper through two files, while pipes carry the ready signal and the
 * request to end.
 */
#include "jack_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace sxtest {

namespace {

// Numbers the servers of this process. The probe uses the current value in its file names too, so
// two probes alive at once on one server would share their files.
std::atomic<int> server_count{0};

// True when some process of the machine runs jackd.
bool any_jackd_running()
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return true;
    bool found = false;
    while (dirent* e = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(e->d_name[0])))
            continue;
        // A process may end between the listing and this open. The read then fails and the entry
        // is passed over.
        std::ifstream comm(std::string("/proc/") + e->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "jackd") {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

// A server that died without shutting down leaves its entry in JACK's
// shared registry, and the registry refuses new servers once its few slots
// are taken. With the test lock held and no jackd alive, what JACK keeps in
// /dev/shm belongs to nobody and is removed, once per process, before the
// process's own JACK library has mapped it.
void remove_stale_jack_state()
{
    // Only before this process's JACK library has attached to the registry.
    static bool done = false;
    if (done || any_jackd_running())
        return;
    done = true;
    DIR* shm = opendir("/dev/shm");
    if (!shm)
        return;
    // The names are collected first and removed after the scan, so the directory does not change
    // while it is being read.
    std::vector<std::string> stale;
    while (dirent* e = readdir(shm)) {
        const std::string n = e->d_name;
        if (n == "jack-shm-registry" || n.rfind("jack_sem.", 0) == 0 || n.rfind("jack-", 0) == 0 ||
            n.rfind("jack_db-", 0) == 0)
            stale.push_back(n);
    }
    closedir(shm);
    for (const std::string& n : stale)
        std::remove(("/dev/shm/" + n).c_str());
}

void silent(const char*) {}
void to_stderr(const char* msg)
{
    fprintf(stderr, "%s\n", msg);
}

void save_and_set(std::vector<std::pair<std::string, std::pair<bool, std::string>>>& saved,
                  const std::string& name, const std::string& value)
{
    const char* old = std::getenv(name.c_str());
    // Keeps whether the variable was set at all, since an empty value and a missing one are
    // restored differently. The old text is copied before setenv can invalidate the pointer.
    saved.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name.c_str(), value.c_str(), 1);
}

} // namespace

jack_server::jack_server(unsigned period, unsigned rate)
    : d_watch(nullptr), d_lock_fd(-1), d_pid(-1)
{
    // flock blocks until the current holder lets go. The lock belongs to the open file, which a
    // forked child shares, so O_CLOEXEC matters: a jackd that kept the descriptor would hold the
    // lock after the test closed its own.
    d_lock_fd = open("/tmp/sigmill-jack-tests.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (d_lock_fd < 0 || flock(d_lock_fd, LOCK_EX) != 0)
        throw std::runtime_error("cannot take the JACK test lock");
    remove_stale_jack_state();
    // The destructor does not run when a constructor throws, so the lock is released here.
    try {
        start(period, rate);
    } catch (...) {
        close(d_lock_fd);
        throw;
    }
}

void jack_server::start(unsigned period, unsigned rate)
{
    // The process id separates test processes and the counter separates servers within one:
    // process 1234 starts with "sxtest-1234-0".
    d_name = "sxtest-" + std::to_string(getpid()) + "-" + std::to_string(server_count++);
    d_log = std::string(SX_TEST_DATA_DIR) + "/" + d_name + ".log";
    const std::string p = std::to_string(period);
    const std::string r = std::to_string(rate);
    d_pid = fork();
    if (d_pid < 0)
        throw std::runtime_error("fork");
    if (d_pid == 0) {
        // The server goes with the test process, however that ends, and
        // shuts down cleanly.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int fd = open(d_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Synchronous: each cycle waits for every client (within a generous
        // time-out), so that a slow test process, under a sanitizer say,
        // never hands a port half a cycle.
        execlp("jackd", "jackd", "--no-realtime", "--sync", "-t", "5000", "-n", d_name.c_str(),
               "-d", "dummy", "-r", r.c_str(), "-p", p.c_str(), static_cast<char*>(nullptr));
        // Reached when jackd could not be executed. _exit skips the exit handlers and stream
        // buffers inherited from the test process, and the parent notices the ended child in its
        // wait loop.
        _exit(127);
    }
    save_and_set(d_saved_env, "JACK_DEFAULT_SERVER", d_name);
    save_and_set(d_saved_env, "JACK_NO_START_SERVER", "1");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The library's complaints while the server is not up yet are expected.
    jack_set_error_function(silent);
    jack_set_info_function(silent);
    // A local object, so that reporting comes back on each way out of this function, the
    // exceptions included.
    struct restore_reporting {
        ~restore_reporting()
        {
            jack_set_error_function(to_stderr);
            jack_set_info_function(to_stderr);
        }
    } restore;
    // Each round tries to open a client, then checks whether jackd has ended, then the deadline,
    // and sleeps 20 ms. The client that gets through stays open as d_watch.
    for (;;) {
        jack_status_t status;
        jack_client_t* c = jack_client_open(
            "sxwait", jack_options_t(JackNoStartServer | JackServerName), &status, d_name.c_str());
        if (c) {
            d_watch = c;
            break;
        }
        int wstatus;
        if (waitpid(d_pid, &wstatus, WNOHANG) == d_pid) {
            // The child has been reaped and its id may be given to another process, so it must not
            // be signalled any more.
            d_pid = -1;
            throw std::runtime_error("jackd ended at start; see " + d_log);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill_now();
            throw std::runtime_error("jackd did not come up; see " + d_log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void jack_server::wait_client_gone(const std::string& client)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // JACK gives no id for a name it does not know, which is the sign that the client is gone.
        // The string belongs to the caller and is freed with jack_free. After ten seconds the wait
        // ends without an error.
        char* uuid = jack_get_uuid_for_client_name(d_watch, client.c_str());
        if (!uuid)
            return;
        jack_free(uuid);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Can be called repeatedly, as the destructor does after an explicit call: the client pointer and
// the process id are reset once handled. The client is closed first, while the server is still
// there to answer.
void jack_server::kill_now()
{
    if (d_watch) {
        jack_client_close(d_watch);
        d_watch = nullptr;
    }
    // Also guards the calls below, as kill with -1 or 0 would signal many processes instead of
    // one.
    if (d_pid <= 0)
        return;
    ::kill(d_pid, SIGTERM);
    // Waits up to 300 times 10 ms, about 3 seconds, for a clean shutdown before the server is
    // killed outright.
    for (int i = 0; i < 300; i++) {
        int wstatus;
        if (waitpid(d_pid, &wstatus, WNOHANG) == d_pid) {
            d_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(d_pid, SIGKILL);
    waitpid(d_pid, nullptr, 0);
    d_pid = -1;
}

jack_server::~jack_server()
{
    kill_now();
    // Undone in reverse order, so that a variable saved twice would end at its oldest value. The
    // lock is released last, when the server has gone, because another test process may start its
    // own at once.
    for (auto it = d_saved_env.rbegin(); it != d_saved_env.rend(); ++it) {
        if (it->second.first)
            setenv(it->first.c_str(), it->second.second.c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    std::remove(d_log.c_str());
    close(d_lock_fd);
}

jack_probe::jack_probe(const std::vector<float>& to_play)
    : d_client(nullptr), d_pid(-1), d_stdin(-1)
{
    const std::string base = std::string(SX_TEST_DATA_DIR) + "/probe-" + std::to_string(getpid()) +
                             "-" + std::to_string(server_count.load());
    d_rec_path = base + ".rec";
    d_play_path = base + ".play";
    {
        // The inner scope closes the file, so the samples are on file before the helper starts.
        std::ofstream play(d_play_path, std::ios::binary);
        play.write(reinterpret_cast<const char*>(to_play.data()),
                   std::streamsize(to_play.size() * sizeof(float)));
    }
    jack_status_t status;
    d_client = jack_client_open("sxctl", JackNoStartServer, &status);
    if (!d_client || jack_activate(d_client) != 0)
        throw std::runtime_error("probe control client: no server");
    // Read once here. recorded() cuts the file by this length, so the server's period must stay
    // the same during the probe's life.
    d_period = jack_get_buffer_size(d_client);

    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0)
        throw std::runtime_error("pipe");
    d_pid = fork();
    if (d_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        // The helper must not keep the writing end of its own standard input, or it would not see
        // the end of file when the test closes d_stdin.
        close(in_pipe[1]);
        close(out_pipe[0]);
        execl(SX_JACK_PROBE_HELPER, SX_JACK_PROBE_HELPER, "sxprobe", d_rec_path.c_str(),
              d_play_path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    // With the parent's copy closed, a helper that dies early ends the fgets below with end of
    // file instead of leaving it blocked.
    close(out_pipe[1]);
    d_stdin = in_pipe[1];
    char line[16] = {0};
    FILE* from_helper = fdopen(out_pipe[0], "r");
    const bool ready =
        from_helper && fgets(line, sizeof line, from_helper) && std::string(line) == "ready\n";
    if (from_helper)
        fclose(from_helper);
    // Cleans up by hand, since the destructor does not run after a throw here. Closing the pipe
    // before waiting lets a helper that is still alive come to its end.
    if (!ready) {
        close(d_stdin);
        waitpid(d_pid, nullptr, 0);
        jack_client_close(d_client);
        throw std::runtime_error("probe helper did not start");
    }
}

// The order matters: closing the pipe ends the helper, waiting makes sure that it is done with its
// files, and then they are removed.
jack_probe::~jack_probe()
{
    close(d_stdin);
    waitpid(d_pid, nullptr, 0);
    jack_client_close(d_client);
    std::remove(d_rec_path.c_str());
    std::remove(d_play_path.c_str());
}

bool jack_probe::connect(const std::string& from, const std::string& to)
{
    return jack_connect(d_client, from.c_str(), to.c_str()) == 0;
}

std::vector<std::vector<float>> jack_probe::recorded()
{
    std::ifstream in(d_rec_path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t cycle = size_t(d_period) * sizeof(float);
    std::vector<std::vector<float>> out;
    // The helper may still be writing, so an incomplete cycle at the end is left out. With a
    // period of 256 a cycle is 1024 bytes, and a file of 2500 bytes gives two cycles.
    for (size_t at = 0; at + cycle <= bytes.size(); at += cycle) {
        std::vector<float> c(d_period);
        std::copy(bytes.begin() + at, bytes.begin() + at + cycle,
                  reinterpret_cast<char*>(c.data()));
        out.push_back(std::move(c));
    }
    return out;
}

// The whole recording is read again for each check, about every 5 ms, so pred sees it from the
// first cycle each time. After 60 seconds the result is false, which the caller has to test.
bool jack_probe::wait_for(const std::function<bool(const std::vector<std::vector<float>>&)>& pred)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (pred(recorded()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace sxtest
