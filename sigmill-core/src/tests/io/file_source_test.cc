#include "io_test_support.h"

#include <sx_file_source.h>
#include <sx_head.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using sxtest::io_scratch;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using sxtest::counting;

namespace {

// A file of n four-byte items 0..n-1 and extra trailing bytes.
std::string items_file(const io_scratch& dir, int n, int extra = 0)
{
    std::vector<char> bytes(size_t(n) * 4 + size_t(extra), '\x7f');
    std::vector<int> v = counting(n);
    std::copy(reinterpret_cast<char*>(v.data()), reinterpret_cast<char*>(v.data() + n),
              bytes.begin());
    std::string path = dir.file("items" + std::to_string(n) + "_" + std::to_string(extra));
    sxtest::write_file(path, bytes.data(), bytes.size());
    return path;
}

// Results of successive work calls of n items each.
struct call {
    int result;
    std::vector<int> items;
};
std::vector<call> calls(sx_file_source& src, int n, int count)
{
    std::vector<call> v;
    for (int k = 0; k < count; k++) {
        call c;
        c.result = sxtest::work_into(src, c.items, n);
        v.push_back(c);
    }
    return v;
}

// Starts a graph from a FIFO source, lets it wait for items and stops it:
// "" when the stop ended it on time and the sink holds what a writer wrote
// before (written < 0: no writer at all; else a writer that stays).
std::string stop_while_waiting(const std::string& fifo, bool repeat, int written)
{
    auto src = sx_make_file_source(4, fifo.c_str(), repeat);
    const std::vector<int> items = counting(std::max(written, 0));
    std::unique_ptr<sxtest::fifo_writer> writer;
    if (written >= 0) {
        const char* b = reinterpret_cast<const char*>(items.data());
        writer.reset(new sxtest::fifo_writer(fifo, std::vector<char>(b, b + items.size() * 4)));
        writer->join();
    }
    sx_top_block_sptr tb = sx_make_top_block("fifo");
    auto sink = sx_make_vector_sink_i(1);
    tb->connect(src, 0, sink, 0);
    std::string r = sxtest::run_then_stop(*tb);
    if (r.empty() && sink->data() != items)
        r = std::to_string(sink->data().size()) + " items delivered";
    return r;
}

class FileSourceFifo : public sxtest::scheduler_test {};
class FileSourceFifoGraph : public sxtest::graph_test {};

// A FIFO in a scratch directory of its own.
struct scratch_fifo {
    io_scratch dir{"file_source_fifo"};
    std::string path = dir.file("fifo");
    scratch_fifo()
    {
        if (mkfifo(path.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    }
};

} // namespace

// A FIFO whose writer keeps it open after 1001 items and half an item:
// stop() ends the wait for more, the items delivered, and neither wait()
// nor the top block's destructor waits for the writer.
TEST_P(FileSourceFifo, StopEndsTheReadAndDeliversWhatArrived)
{
    io_scratch dir("file_source_fifo");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ("", sxtest::run_forked(
                      [&]() -> std::string {
                          const std::vector<int> items = counting(1001);
                          std::vector<char> bytes(items.size() * 4 + 2, '\x55');
                          std::memcpy(bytes.data(), items.data(), items.size() * 4);
                          sxtest::fifo_writer writer(fifo, bytes);
                          auto src = sx_make_file_source(4, fifo.c_str(), false);
                          writer.join();
                          sx_top_block_sptr tb = sx_make_top_block("fifo");
                          auto sink = sx_make_vector_sink_i(1);
                          tb->connect(src, 0, sink, 0);
                          std::string r = sxtest::run_then_stop(*tb);
                          std::vector<int> got = sink->data();
                          tb.reset();
                          writer.close();
                          if (!r.empty())
                              return r;
                          if (got != items)
                              return std::to_string(got.size()) + " items delivered, not 1001";
                          return "";
                      },
                      20));
}

// stop() ends the wait of a source on a FIFO, with and without repeat,
// before any writer came and while a writer that has written holds it open;
// what the writer wrote comes out.
TEST_P(FileSourceFifo, StopEndsTheWaitWithAndWithoutRepeat)
{
    for (bool repeat : {false, true})
        for (int written : {-1, 0, 5}) { // -1: no writer at all
            SCOPED_TRACE(testing::Message()
                         << (repeat ? "repeat, " : "")
                         << (written < 0 ? std::string("no writer")
                                         : std::to_string(written) + " items written"));
            scratch_fifo fifo;
            EXPECT_EQ("", sxtest::run_forked(
                              [&] { return stop_while_waiting(fifo.path, repeat, written); }, 20));
        }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FileSourceFifo, testing::Values("TPB", "STS"));

// The factory does not wait for a FIFO's writer.
TEST(FileSource, FactoryReturnsAtOnceOnAFifoWithoutWriter)
{
    for (bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeat" : "once");
        scratch_fifo fifo;
        EXPECT_EQ("", sxtest::run_forked(
                          [&]() -> std::string {
                              auto src = sx_make_file_source(4, fifo.path.c_str(), repeat);
                              return src ? "" : "no block";
                          },
                          20));
    }
}

// A writer that opens the FIFO after the graph has started: its items come
// out in order, across the FIFO's own buffer, and its close ends the graph.
TEST_P(FileSourceFifoGraph, LateWriterDeliversInOrderAndItsCloseEnds)
{
    scratch_fifo fifo;
    const int cap = GetParam().max_noutput_items;
    EXPECT_EQ("", sxtest::run_forked(
                      [&]() -> std::string {
                          const std::vector<int> items = counting(30000, 11);
                          std::vector<char> bytes(items.size() * 4 + 3, '\x55');
                          std::memcpy(bytes.data(), items.data(), items.size() * 4);
                          auto src = sx_make_file_source(4, fifo.path.c_str(), false);
                          sx_top_block_sptr tb = sx_make_top_block("fifo");
                          auto sink = sx_make_vector_sink_i(1);
                          tb->connect(src, 0, sink, 0);
                          tb->start(cap);
                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                          {
                              sxtest::fifo_writer writer(fifo.path, bytes);
                              writer.join();
                          } // closed: the end of the stream, the part item dropped
                          tb->wait();
                          const std::vector<int> got = sink->data();
                          if (got != items)
                              return std::to_string(got.size()) + " items, not in order";
                          return "";
                      },
                      60));
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FileSourceFifoGraph,
                         testing::ValuesIn(sxtest::all_graph_params()), sxtest::graph_param_name);

// On a FIFO the whole items that have arrived come out at once; a part
// item waits for its rest, and the end of the stream drops it.
TEST(FileSource, FifoDeliversWholeItemsAsTheyArrive)
{
    io_scratch dir("file_source_fifo");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ("", sxtest::run_forked(
                      [&]() -> std::string {
                          const std::vector<int> items = counting(6);
                          const char* b = reinterpret_cast<const char*>(items.data());
                          int wfd = -1;
                          std::thread opener([&] { wfd = ::open(fifo.c_str(), O_WRONLY); });
                          auto src = sx_make_file_source(4, fifo.c_str(), false);
                          opener.join();
                          std::vector<int> out;
                          std::string r;
                          if (write(wfd, b, 10) != 10)
                              return "write";
                          if (sxtest::work_into(*src, out, 100) != 2 ||
                              out != std::vector<int>(items.begin(), items.begin() + 2))
                              r += "first call; ";
                          if (write(wfd, b + 10, 13) != 13)
                              return "write";
                          if (sxtest::work_into(*src, out, 100) != 3 ||
                              out != std::vector<int>(items.begin() + 2, items.begin() + 5))
                              r += "second call; ";
                          ::close(wfd);
                          if (sxtest::work_into(*src, out, 100) != SX_WORK_FINISHED)
                              r += "the end: 3 bytes not dropped";
                          return r;
                      },
                      20));
}

TEST(FileSource, CallsOfFourOverTenItems)
{
    struct Case {
        int extra; // trailing bytes of a part item
        bool repeat;
        std::vector<std::vector<int>> want; // items of each call; empty: finished
    } cases[] = {
        {0, false, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}, {}, {}}},
        {3, false, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}, {}}},
        {0, true, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 0, 1}, {2, 3, 4, 5}, {6, 7, 8, 9}}},
        {3,
         true,
         {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 0, 1}, {2, 3, 4, 5}, {6, 7, 8, 9}, {0, 1, 2, 3}}},
    };
    io_scratch dir("file_source");
    for (const Case& c : cases) {
        SCOPED_TRACE("extra " + std::to_string(c.extra) + (c.repeat ? " repeat" : ""));
        auto src = sx_make_file_source(4, items_file(dir, 10, c.extra).c_str(), c.repeat);
        std::vector<call> got = calls(*src, 4, int(c.want.size()));
        for (size_t k = 0; k < c.want.size(); k++) {
            if (c.want[k].empty()) {
                EXPECT_EQ(SX_WORK_FINISHED, got[k].result) << "call " << k;
            } else {
                EXPECT_EQ(int(c.want[k].size()), got[k].result) << "call " << k;
                EXPECT_EQ(c.want[k], got[k].items) << "call " << k;
            }
        }
    }
}

TEST(FileSource, SeekCountsItems)
{
    io_scratch dir("file_source");
    auto src = sx_make_file_source(4, items_file(dir, 10).c_str(), false);
    ASSERT_TRUE(src->seek(5, SEEK_SET));
    std::vector<int> out;
    EXPECT_EQ(2, sxtest::work_into(*src, out, 2));
    EXPECT_EQ((std::vector<int>{5, 6}), out) << "byte 20 is item 5";
    ASSERT_TRUE(src->seek(-2, SEEK_CUR));
    EXPECT_EQ(1, sxtest::work_into(*src, out, 1));
    EXPECT_EQ(5, out[0]);
    ASSERT_TRUE(src->seek(-1, SEEK_END));
    EXPECT_EQ(1, sxtest::work_into(*src, out, 4));
    EXPECT_EQ(9, out[0]);
    EXPECT_FALSE(src->seek(-1, SEEK_SET)) << "before the start";
}

// Byte offsets beyond 32 bits, on a sparse file of 5 GiB.
TEST(FileSource, SeekReachesPastFourGigabytes)
{
    io_scratch dir("file_source_sparse");
    const std::string path = dir.file("sparse");
    const int32_t item = 1073741834; // byte 4 GiB + 40
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, off_t(5) << 30));
    int marker = 0x5eed;
    ASSERT_EQ(ssize_t(sizeof marker), pwrite(fd, &marker, sizeof marker, off_t(item) * 4));
    ::close(fd);

    auto src = sx_make_file_source(4, path.c_str(), false);
    ASSERT_TRUE(src->seek(item, SEEK_SET));
    std::vector<int> out;
    EXPECT_EQ(2, sxtest::work_into(*src, out, 2));
    EXPECT_EQ((std::vector<int>{marker, 0}), out);
    ASSERT_TRUE(src->seek(-1, SEEK_END));
    EXPECT_EQ(1, sxtest::work_into(*src, out, 4));
}

// A seek that a FIFO refuses keeps the part item already read: the items
// after it stay whole.
TEST(FileSource, RefusedSeekOnAFifoKeepsThePartItem)
{
    scratch_fifo f;
    auto src = sx_make_file_source(4, f.path.c_str(), false);
    int fd = ::open(f.path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::vector<int> v = counting(3);
    const char* bytes = reinterpret_cast<const char*>(v.data());
    // Item 0 and half of item 1.
    ASSERT_EQ(6, ::write(fd, bytes, 6));
    std::vector<int> out;
    ASSERT_EQ(1, sxtest::work_into(*src, out, 4));
    EXPECT_EQ(0, out[0]);
    EXPECT_FALSE(src->seek(1, SEEK_SET));
    // The rest of item 1, and item 2.
    ASSERT_EQ(6, ::write(fd, bytes + 6, 6));
    ::close(fd);
    ASSERT_EQ(2, sxtest::work_into(*src, out, 4));
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(2, out[1]);
}

// Seeks from another thread while a repeating source runs: every item that
// comes out is a whole item of the file.
TEST(FileSource, SeekWhileTheGraphRunsKeepsItemsWhole)
{
    io_scratch dir("file_source_seek");
    const int n = 1000;
    auto src = sx_make_file_source(4, items_file(dir, n).c_str(), true);
    sx_top_block_sptr tb = sx_make_top_block("seek");
    auto head = sx_make_head(4, 2000000);
    auto sink = sx_make_vector_sink_i(1);
    tb->connect(src, 0, head, 0);
    tb->connect(head, 0, sink, 0);
    std::atomic<bool> finished{false};
    std::thread seeker([&] {
        int k = 0;
        while (!finished.load()) {
            EXPECT_TRUE(src->seek((k * 37) % n, SEEK_SET));
            k++;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    tb->run();
    finished = true;
    seeker.join();
    const std::vector<int> out = sink->data();
    ASSERT_EQ(out.size(), 2000000u);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](int x) { return x >= 0 && x < n; }));
}

TEST(FileSource, ConstructionRefusesAnUnreadableFile)
{
    io_scratch dir("file_source");
    const std::string bad = dir.file("missing");
    int before = sxtest::open_fd_count();
    CaptureStderr();
    EXPECT_EQ("can't open file", sxtest::error_text<std::runtime_error>(
                                     [&] { sx_make_file_source(4, bad.c_str(), false); }));
    EXPECT_EQ(bad + ": No such file or directory\n", GetCapturedStderr());
    EXPECT_EQ(before, sxtest::open_fd_count());
    EXPECT_EQ("sx_io_signature(3)", sxtest::error_text<std::invalid_argument>(
                                        [&] { sx_make_file_source(0, bad.c_str(), false); }));
}

// A read error is reported once and finishes the block, also with repeat.
TEST(FileSource, ReadErrorReportsAndFinishes)
{
    io_scratch dir("file_source");
    for (bool repeat : {false, true}) {
        auto src = sx_make_file_source(4, dir.path().c_str(), repeat);
        std::vector<int> out;
        CaptureStderr();
        EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 4));
        EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 4));
        EXPECT_EQ(dir.path() + ": Is a directory\n", GetCapturedStderr());
    }
}

// Files that give no item in a pass: repeat finishes instead of looping.
TEST(FileSource, RepeatOverAFileWithoutWholeItemsFinishes)
{
    io_scratch dir("file_source");
    for (int extra : {0, 3}) {
        auto src = sx_make_file_source(4, items_file(dir, 0, extra).c_str(), true);
        std::vector<int> out;
        EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 4)) << extra << " bytes";
    }
}

// Rewinding a FIFO fails: a report, the items read so far, then the end.
TEST(FileSource, FailedRewindReportsAndFinishes)
{
    io_scratch dir("file_source");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::vector<int> items = counting(3);
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) {
            ssize_t r = write(fd, items.data(), items.size() * sizeof(int));
            (void)r;
            ::close(fd);
        }
    });
    auto src = sx_make_file_source(4, fifo.c_str(), true);
    writer.join();
    std::vector<int> out;
    CaptureStderr();
    EXPECT_EQ(3, sxtest::work_into(*src, out, 8));
    EXPECT_EQ(items, out);
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 8));
    EXPECT_EQ("[sx_file_source] fseek failed\n", GetCapturedStderr());
}
