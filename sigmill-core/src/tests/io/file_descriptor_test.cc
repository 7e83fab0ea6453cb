/*
 * Drives the file descriptor source and sink over pipes, sockets and files, first by calling their
 * work functions directly and then inside running graphs. The direct tests check how bytes become
 * whole items and what is returned and printed at end of data or on an error. The graph tests
 * check that a failing descriptor or stop() ends the graph, the parameterised ones under both
 * schedulers. A descriptor given to a block is left to that block; the tests close only the ends
 * they keep.
 */
#include "io_test_support.h"

#include <sx_file_descriptor_sink.h>
#include <sx_file_descriptor_source.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using sxtest::io_scratch;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Neighbouring bytes differ by 7 (1, 8, 15, ...) and values repeat only after 256 bytes, so a lost
// or doubled byte shifts the rest visibly.
std::vector<unsigned char> pattern(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<unsigned char>(i * 7 + 1);
    return v;
}

// Work calls of up to n four-byte items until the block finishes; every
// call must return whole items. The delivered bytes.
std::vector<unsigned char> drain(sx_file_descriptor_source& src, int n)
{
    std::vector<unsigned char> all;
    std::vector<int> out;
    for (;;) {
        int r = sxtest::work_into(src, out, n);
        if (r == SX_WORK_FINISHED)
            return all;
        EXPECT_GT(r, 0);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(out.data());
        all.insert(all.end(), p, p + size_t(r) * 4);
    }
}

// SIGPIPE ignored for the test's lifetime, so a write to a closed pipe
// fails with EPIPE (the scheduler threads block it the same way).
class ignore_sigpipe {
  public:
    // The setting covers the whole process, so the previous handler is kept and put back by the
    // destructor.
    ignore_sigpipe() { d_old = signal(SIGPIPE, SIG_IGN); }
    ~ignore_sigpipe() { signal(SIGPIPE, d_old); }

  private:
    void (*d_old)(int);
};

int queued_bytes(int fd)
{
    // Stays 0 if the ioctl fails, which a caller sees as an empty pipe.
    int n = 0;
    ioctl(fd, FIONREAD, &n);
    return n;
}

// Does nothing, but must exist: an ignored signal would not interrupt a blocking call, while a
// handled one makes it fail with EINTR.
extern "C" void note_signal(int) {}

class DescriptorStop : public sxtest::scheduler_test {};
class DescriptorMisuse : public sxtest::scheduler_test {};

} // namespace

// One byte per read (one-byte packets of a seqpacket socket, and a pipe fed
// byte by byte): only whole items come out, none lost or doubled.
TEST(FileDescriptorSource, AssemblesWholeItemsFromSingleBytes)
{
    // 203 bytes: 50 items of four bytes and 3 bytes that never become an item.
    const std::vector<unsigned char> bytes = pattern(4 * 50 + 3);
    for (int kind : {int(SOCK_SEQPACKET), 0}) {
        SCOPED_TRACE(kind ? "seqpacket" : "pipe");
        int fds[2];
        // A read from a seqpacket socket takes at most one packet, so each read yields one byte
        // however much is asked for. A pipe may hand over several bytes that have piled up.
        if (kind)
            ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds));
        else
            ASSERT_EQ(0, pipe(fds));
        int rd = fds[0], wr = fds[1];
        // Closing the write end after the last byte is what lets the source see end of data;
        // without it drain() would not return.
        std::thread writer([&] {
            for (unsigned char b : bytes)
                if (write(wr, &b, 1) != 1)
                    break;
            ::close(wr);
        });
        auto src = sx_make_file_descriptor_source(4, rd, false);
        std::vector<unsigned char> got = drain(*src, 7);
        writer.join();
        // This compares only as many bytes as arrived, so the size check after it is needed to
        // catch missing ones.
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin()));
        EXPECT_EQ(bytes.size() - 3, got.size()) << "the part item is dropped";
    }
}

TEST(FileDescriptorSource, PipeClosedInsideAnItemGivesTheWholeItemsThenFinishes)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    std::vector<unsigned char> bytes = pattern(10);
    // Ten bytes fit in the pipe, so no reader has to run yet. They make two items and 2 spare
    // bytes.
    ASSERT_EQ(10, write(fds[1], bytes.data(), 10));
    ::close(fds[1]);
    auto src = sx_make_file_descriptor_source(4, fds[0], false);
    std::vector<int> out;
    // Four items are asked for and two are there: the call returns them, and the end is reported
    // by the next call.
    EXPECT_EQ(2, sxtest::work_into(*src, out, 4));
    EXPECT_EQ(0, std::memcmp(out.data(), bytes.data(), 8));
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 4));
}

TEST(FileDescriptorSource, RepeatOnAPipeReportsTheFailedSeek)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    std::vector<unsigned char> bytes = pattern(8);
    ASSERT_EQ(8, write(fds[1], bytes.data(), 8));
    ::close(fds[1]);
    // Repeating means seeking back to the start at end of data, which a pipe cannot do. The 8
    // bytes are still delivered first; the seek fails on the following call.
    auto src = sx_make_file_descriptor_source(4, fds[0], true);
    std::vector<int> out;
    EXPECT_EQ(2, sxtest::work_into(*src, out, 4));
    CaptureStderr();
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 4));
    EXPECT_EQ("file_descriptor_source[lseek]: Illegal seek\n", GetCapturedStderr());
}

TEST(FileDescriptorSource, RepeatOnAFileLoopsAndOnAnEmptyOneFinishes)
{
    io_scratch dir("fd_source");
    const std::string path = dir.file("f"), empty = dir.file("e");
    std::vector<int> items{10, 11, 12};
    sxtest::write_file(path, items.data(), 12);
    sxtest::write_file(empty, "", 0);

    auto src = sx_make_file_descriptor_source(4, ::open(path.c_str(), O_RDONLY), true);
    std::vector<int> out, all;
    // Six items from four calls of up to two: 10 11, then 12 alone, then the same again. A call
    // that carried on across the end of the file would bring in more than six.
    for (int k = 0; k < 4; k++) {
        ASSERT_GT(sxtest::work_into(*src, out, 2), 0);
        all.insert(all.end(), out.begin(), out.end());
    }
    EXPECT_EQ((std::vector<int>{10, 11, 12, 10, 11, 12}), all);

    // With nothing to repeat, the source has to finish; rewinding an empty file would loop for
    // ever.
    auto none = sx_make_file_descriptor_source(4, ::open(empty.c_str(), O_RDONLY), true);
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*none, out, 2));
}

// A signal whose handler does not restart calls, sent to the thread in
// work: the interrupted wait or read is retried without a report.
TEST(FileDescriptorSource, InterruptedCallsAreRetriedSilently)
{
    struct sigaction sa, old;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no SA_RESTART
    ASSERT_EQ(0, sigaction(SIGUSR1, &sa, &old));

    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    auto src = sx_make_file_descriptor_source(4, fds[0], false);
    std::atomic<bool> started(false);
    int result = 0;
    std::vector<int> out;
    CaptureStderr();
    std::thread worker([&] {
        started = true;
        result = sxtest::work_into(*src, out, 4);
    });
    while (!started)
        std::this_thread::yield();
    // The flag shows only that the thread runs, not that it is already waiting in the pipe call.
    // Five signals spread over 100 ms make it likely that some arrive during the wait.
    // pthread_kill aims them at the worker, since a signal to the process could be taken by
    // another thread.
    for (int k = 0; k < 5; k++) {
        pthread_kill(worker.native_handle(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int v[3] = {7, 8, 9};
    ASSERT_EQ(12, write(fds[1], v, 12));
    // result and out are plain variables written by the worker, so they may be read only after the
    // join.
    worker.join();
    EXPECT_EQ("", GetCapturedStderr());
    EXPECT_EQ(3, result);
    EXPECT_EQ((std::vector<int>{7, 8, 9}), out);
    ::close(fds[1]);
    sigaction(SIGUSR1, &old, nullptr);
}

TEST(FileDescriptorSink, WritesEverythingAndReportsABrokenPipe)
{
    ignore_sigpipe quiet;
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    auto sink = sx_make_file_descriptor_sink(4, fds[1]);
    // 400000 bytes, against 65536 in a pipe of the usual Linux size.
    std::vector<int> items(100000); // more than the pipe holds: a reader drains it
    for (size_t i = 0; i < items.size(); i++)
        items[i] = int(i);
    std::vector<int> got(items.size());
    std::thread reader([&] {
        size_t off = 0, total = got.size() * 4;
        // The sink keeps the write end open, so no end of data arrives; the thread stops by
        // counting bytes, and reads may return less than asked for.
        while (off < total) {
            ssize_t r = read(fds[0], reinterpret_cast<char*>(got.data()) + off, total - off);
            if (r <= 0)
                break;
            off += size_t(r);
        }
    });
    EXPECT_EQ(int(items.size()), sxtest::work_from(*sink, items));
    reader.join();
    EXPECT_TRUE(got == items);

    ::close(fds[0]);
    // The reader is joined and the only read end is closed, so the next write fails with EPIPE.
    CaptureStderr();
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_from(*sink, items));
    EXPECT_EQ("sx_file_descriptor_sink: Broken pipe\n", GetCapturedStderr());
}

TEST(FileDescriptorSink, ClosedReaderFinishesTheGraph)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ::close(fds[0]);
    sx_top_block_sptr tb = sx_make_top_block("broken_pipe");
    // This source repeats its data and does not finish by itself, so run() returns only if the
    // sink's failure ends the graph.
    auto src = sx_make_vector_source_i(std::vector<int>(16, 1), true, 1);
    auto sink = sx_make_file_descriptor_sink(4, fds[1]);
    tb->connect(src, 0, sink, 0);
    CaptureStderr();
    tb->run();
    EXPECT_EQ(1, sxtest::line_count(GetCapturedStderr(), "sx_file_descriptor_sink: Broken pipe\n"));
}

// stop() ends a descriptor source waiting on a silent pipe and a
// descriptor sink waiting on a full one.
TEST_P(DescriptorStop, StopEndsBlocksWaitingOnPipes)
{
    int silent[2], full[2];
    ASSERT_EQ(0, pipe(silent));
    ASSERT_EQ(0, pipe(full));
    sx_top_block_sptr tb = sx_make_top_block("stop_pipes");
    auto src = sx_make_file_descriptor_source(4, silent[0], false);
    auto null_sink = sx_make_null_sink(4);
    auto null_src = sx_make_null_source(4);
    auto sink = sx_make_file_descriptor_sink(4, full[1]);
    tb->connect(src, 0, null_sink, 0);
    tb->connect(null_src, 0, sink, 0);
    tb->start();
    // Let the sink fill its pipe (to within one write).
    const int capacity = fcntl(full[0], F_GETPIPE_SZ);
    // The wait is bounded at 400 * 5 ms = 2 s. With a pipe of 65536 bytes and a PIPE_BUF of 4096
    // it ends once 61440 bytes are queued, when the sink is about to block or already does.
    for (int k = 0; k < 400 && queued_bytes(full[0]) < capacity - PIPE_BUF; k++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // silent[1] and full[0] must still be open here. Closing them earlier would end the blocks
    // through end of data or a broken pipe, and the test would no longer show that stop() does it.
    tb->stop();
    tb->wait();
    tb.reset();
    ::close(silent[1]);
    ::close(full[0]);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, DescriptorStop, testing::Values("TPB", "STS"));

// A descriptor that cannot be used in the block's direction (none at all,
// or the other end of a pipe): one line naming the failed call, and the
// graph ends instead of waiting for ever.
TEST_P(DescriptorMisuse, UnusableDescriptorReportsAndEndsTheGraph)
{
    struct misuse_case {
        const char* what;
        bool sink;
        int end; // -1: no descriptor, else the end of a pipe handed over
    };
    const misuse_case cases[] = {
        {"sink on no descriptor", true, -1},
        {"sink on the read end of a pipe", true, 0},
        {"source on no descriptor", false, -1},
        {"source on the write end of a pipe", false, 1},
    };
    for (const misuse_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A graph that fails to end hangs only the child. Results travel back as a string, with
        // the captured output as the explanation.
        const std::string r = sxtest::run_forked(
            [&]() -> std::string {
                int fds[2];
                if (pipe(fds) != 0)
                    return "pipe failed";
                // The end not handed over stays open, so neither end of data nor a broken pipe can
                // take the place of the expected error. Descriptor -1 and the wrong end of a pipe
                // both fail with EBADF, hence one text per direction.
                const int fd = c.end < 0 ? -1 : fds[c.end];
                sx_top_block_sptr tb = sx_make_top_block("misuse");
                if (c.sink) {
                    auto src = sx_make_vector_source_i(std::vector<int>(16, 1), true, 1);
                    tb->connect(src, 0, sx_make_file_descriptor_sink(4, fd), 0);
                } else {
                    tb->connect(sx_make_file_descriptor_source(4, fd, false), 0,
                                sx_make_null_sink(4), 0);
                }
                CaptureStderr();
                tb->run();
                const std::string err = GetCapturedStderr();
                const std::string line =
                    c.sink ? "sx_file_descriptor_sink: Bad file descriptor\n"
                           : "file_descriptor_source[read]: Bad file descriptor\n";
                // Exactly one line is required: none would mean a silent end, several that the
                // failed call was repeated.
                if (sxtest::line_count(err, line) != 1)
                    return "stderr: " + err;
                return "";
            },
            10);
        EXPECT_EQ("", r);
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, DescriptorMisuse, testing::Values("TPB", "STS"));
