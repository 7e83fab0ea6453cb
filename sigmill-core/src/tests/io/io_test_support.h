#pragma once
// Scratch files, descriptors and scheduler choice for the I/O block tests.

#include <child_process.h>
#include <gtest/gtest.h>
#include <sx_top_block.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace sxtest {

// A scratch directory (removed with its content) with names inside it.
class io_scratch : public scratch_dir {
  public:
    explicit io_scratch(const std::string& tag) : scratch_dir(tag) {}
    std::string file(const std::string& name) const { return path() + "/" + name; }
};

// A name unique to the running test (suite, test and parameter), for the
// files that oracles write into the shared data folder while other test
// processes run beside it.
std::string test_tag();

// n four-byte items from, from + 1, ...
std::vector<int> counting(int n, int from = 0);

std::vector<char> read_file(const std::string& path);
void write_file(const std::string& path, const void* data, size_t nbytes);

template <typename T> std::vector<T> read_items(const std::string& path)
{
    std::vector<char> b = read_file(path);
    std::vector<T> v(b.size() / sizeof(T));
    if (!v.empty())
        std::copy(b.data(), b.data() + v.size() * sizeof(T), reinterpret_cast<char*>(v.data()));
    return v;
}

// How often line (with its newline) stands as a whole line in text. Graph
// tests count their block's report this way: the first buffers of a fresh
// process may add their own notes about the memory factory.
int line_count(const std::string& text, const std::string& line);

// Number of open descriptors of this process.
int open_fd_count();

// Runs body in a forked child that must end within timeout_s seconds, for
// cases that would hang or crash the test process. Returns what body
// returned ("" for success) or what went wrong: an exception, a signal, or
// a child that did not end in time (it is then killed).
std::string run_forked(const std::function<std::string()>& body, int timeout_s);

// run_forked with the child's files unable to grow past limit bytes: a write
// beyond fails with EFBIG (SIGXFSZ is ignored), as on a full disk.
std::string run_with_file_size_limit(size_t limit, const std::function<std::string()>& body,
                                     int timeout_s);

// Number of lines of text that contain part.
int lines_containing(const std::string& text, const std::string& part);

// Opens a FIFO for writing on a thread of its own (the open waits for the
// reader), writes bytes and keeps it open until close() or destruction.
class fifo_writer {
  public:
    fifo_writer(const std::string& path, std::vector<char> bytes);
    ~fifo_writer() { close(); }
    fifo_writer(const fifo_writer&) = delete;
    fifo_writer& operator=(const fifo_writer&) = delete;
    // Waits until the bytes are written.
    void join();
    void close();

  private:
    std::vector<char> d_bytes;
    int d_fd;
    std::thread d_thread;
};

// Starts tb, lets it run for a moment, then stops it and waits for it; ""
// when stop() and wait() took less than two seconds, else what went wrong.
std::string run_then_stop(sx_top_block& tb);

// Runs work of a sync block directly, with one output buffer of n items.
template <typename Block, typename T> int work_into(Block& b, std::vector<T>& out, int n)
{
    out.assign(size_t(n), T());
    std::vector<const void*> in;
    std::vector<void*> outs{out.data()};
    int r = b.work(n, in, outs);
    out.resize(r > 0 ? size_t(r) : 0);
    return r;
}

// Runs work of a sink directly on the given items.
template <typename Block, typename T> int work_from(Block& b, const std::vector<T>& items)
{
    std::vector<const void*> in{items.data()};
    std::vector<void*> outs;
    return b.work(int(items.size()), in, outs);
}

// Parameter of graph tests: the scheduler (fixed per process, so each test
// runs in its own process under ctest) and the cap on items per call.
struct graph_params {
    const char* scheduler;
    int max_noutput_items;
};
inline void PrintTo(const graph_params& p, std::ostream* os)
{
    *os << p.scheduler << " max_noutput_items " << p.max_noutput_items;
}
std::string graph_param_name(const ::testing::TestParamInfo<graph_params>& info);
std::vector<graph_params> all_graph_params();

// Sets SX_SCHEDULER from the parameter for the test's lifetime.
class graph_test : public ::testing::TestWithParam<graph_params> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam().scheduler, 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

// Only the scheduler as parameter.
class scheduler_test : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
};

} // namespace sxtest
