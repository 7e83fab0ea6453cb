/*
 * Implements the helpers that the I/O tests share. Code that may hang or crash runs in a forked
 * child, which sends its result text back through a pipe while the parent watches a deadline; the
 * file size limit is built on top of that. The FIFO writer keeps its blocking open on a separate
 * thread, and close() joins that thread before it touches the descriptor. The remaining functions
 * read and write whole files, count lines and descriptors, and build test names and parameters.
 */
#include "io_test_support.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sxtest {

// Must be called while a test runs, since current_test_info() is null otherwise. Parameterized
// tests have slashes in their names, which would act as directory separators in a file name, so
// they become underscores.
std::string test_tag()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string tag = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : tag)
        if (c == '/')
            c = '_';
    return tag;
}

std::string run_forked(const std::function<std::string()>& body, int timeout_s)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "fork failed";
    }
    if (pid == 0) {
        close(fds[0]);
        std::string r;
        try {
            r = body();
        } catch (const std::exception& e) {
            r = std::string("exception: ") + e.what();
        } catch (...) {
            r = "unknown exception";
        }
        // write() may take only part of the text, so the loop goes on from the offset reached.
        size_t off = 0;
        while (off < r.size()) {
            ssize_t w = write(fds[1], r.data() + off, r.size() - off);
            if (w <= 0)
                break;
            off += size_t(w);
        }
        // _exit skips the exit handlers, static destructors and stdio flushing that the child
        // inherited, so output buffered before the fork is not printed twice.
        _exit(0);
    }
    // The parent has to give up its own write end, or the read loop below would never see the end
    // of the pipe.
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    bool ended = false;
    // ended is assigned inside the condition, so after the loop it tells whether the child ended
    // or the deadline passed.
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended) {
        kill(pid, SIGKILL);
        // A killed child stays a zombie until it is waited for. This wait may block because
        // SIGKILL cannot be caught.
        waitpid(pid, &status, 0);
        close(fds[0]);
        return "the child did not end within " + std::to_string(timeout_s) + " s";
    }
    std::string r;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        r.append(buf, size_t(n));
    close(fds[0]);
    // A signal outranks text the child may have written before it died.
    if (WIFSIGNALED(status))
        return "the child ended by signal " + std::to_string(WTERMSIG(status));
    return r;
}

std::string run_with_file_size_limit(size_t limit, const std::function<std::string()>& body,
                                     int timeout_s)
{
    return run_forked(
        [&]() -> std::string {
            // Both settings are made in the child and vanish with it. The hard limit is lowered
            // too, and an unprivileged process could not raise that again.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim;
            lim.rlim_cur = lim.rlim_max = rlim_t(limit);
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                return "setrlimit failed";
            return body();
        },
        timeout_s);
}

// A line counts once, however often part occurs in it.
int lines_containing(const std::string& text, const std::string& part)
{
    int n = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            n++;
    return n;
}

fifo_writer::fifo_writer(const std::string& path, std::vector<char> bytes)
    : d_bytes(std::move(bytes)), d_fd(-1)
{
    // The thread starts after both members are initialized. It takes its own copy of path, because
    // the caller's string may be gone before the open returns.
    d_thread = std::thread([this, path] {
        d_fd = ::open(path.c_str(), O_WRONLY);
        if (d_fd >= 0 && write(d_fd, d_bytes.data(), d_bytes.size()) < 0)
            perror("fifo write");
    });
}

void fifo_writer::join()
{
    if (d_thread.joinable())
        d_thread.join();
}

void fifo_writer::close()
{
    // The thread writes d_fd, so it is read only after the join. This waits as long as no reader
    // opens the FIFO. Setting d_fd to -1 makes a second close(), such as the destructor's, do
    // nothing.
    join();
    if (d_fd >= 0)
        ::close(d_fd);
    d_fd = -1;
}

std::string run_then_stop(sx_top_block& tb)
{
    tb.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The clock starts after the 300 ms of running, so only stopping and waiting are timed.
    const auto t0 = std::chrono::steady_clock::now();
    tb.stop();
    tb.wait();
    if (std::chrono::steady_clock::now() - t0 > std::chrono::seconds(2))
        return "stop() and wait() took over 2 s";
    return "";
}

std::vector<int> counting(int n, int from)
{
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        v[size_t(i)] = from + i;
    return v;
}

std::vector<char> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // The extra parentheses keep this from being parsed as a function declaration.
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const void* data, size_t nbytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(nbytes));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

int line_count(const std::string& text, const std::string& line)
{
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // The compared piece includes the newline. For a last line without one, end - start + 1 is
        // one more than the characters there, so the length test keeps it from counting: text "a"
        // matches neither "a" nor "a\n".
        if (text.compare(start, end - start + 1, line) == 0 && end - start + 1 == line.size())
            n++;
        start = end + 1;
    }
    return n;
}

int open_fd_count()
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d)
        return -1;
    // The entries "." and ".." and the descriptor opendir() itself holds are counted too, so the
    // number is meant for comparing two calls.
    while (readdir(d))
        n++;
    closedir(d);
    return n;
}

std::string graph_param_name(const ::testing::TestParamInfo<graph_params>& info)
{
    return std::string(info.param.scheduler) + "_max" +
           std::to_string(info.param.max_noutput_items);
}

std::vector<graph_params> all_graph_params()
{
    std::vector<graph_params> v;
    // Two schedulers times three caps give six parameter sets, with names such as TPB_max7. A cap
    // of 1 forces calls of a single item.
    for (const char* s : {"TPB", "STS"})
        for (int m : {1, 7, 100000})
            v.push_back({s, m});
    return v;
}

} // namespace sxtest
