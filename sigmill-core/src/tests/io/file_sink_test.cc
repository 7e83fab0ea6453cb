/*
 * Tests a file sink block in two ways: as the end of a running graph, and alone, with work calls
 * made by hand through work_from. Between work calls open() and close() only prepare a change,
 * which the next work call carries out; once a graph has stopped they act at once. The sink
 * buffers its output, so the tests read a file back after something has flushed it: the end of the
 * graph, a switch of file, destruction or set_unbuffered(true). Inputs are number sequences in
 * which a lost, doubled or reordered item shows, and /dev/full plays the full disk.
 */
#include "io_test_support.h"

#include <sx_file_sink.h>
#include <sx_file_source.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <atomic>
#include <chrono>
#include <complex>
#include <functional>
#include <sys/stat.h>
#include <thread>

using sxtest::io_scratch;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using sxtest::counting;

namespace {

// Gives -1 for a file that can't be examined, so a check for 0 proves that the file exists and is
// empty. file_bytes further down gives 0 in both cases.
off_t file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The parameter carries max_noutput_items, which the tests pass to run(), so each test repeats
// with different limits. FileSinkStop below takes just a scheduler name, "TPB" or "STS".
class FileSinkGraph : public sxtest::graph_test {};
class FileSinkStop : public sxtest::scheduler_test {};

// The file's items as numpy reads them.
std::vector<float> numpy_floats(const std::string& path)
{
    // The script is given this name for its result and read_vector loads the same name, so the two
    // must agree.
    const std::string name = sxtest::test_tag() + ".f32";
    sxtest::run_oracle("io_fromfile.py", "'" + path + "' float32 " + name);
    return sxtest::read_vector<float>(name);
}

// Quarter steps from -7: ramp(3) is -7, -6.75, -6.5. At the sizes used here every value is exact
// in a float and differs from all others, so comparing with == is sound and shows any lost or
// repeated item.
std::vector<float> ramp(size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = float(i) * 0.25f - 7.0f;
    return v;
}

// n items of an endless stream of 0, 1, ... 999, 0, 1, ...
std::vector<float> cycle_prefix(uint64_t n)
{
    // Must match the 1000-item pattern of the endless graph below: cycle_prefix(1002) ends in 998,
    // 999, 0, 1.
    std::vector<float> v(n);
    for (uint64_t i = 0; i < n; i++)
        v[i] = float(i % 1000);
    return v;
}

} // namespace

// Counts around the stdio buffer (4096 bytes: 1024 floats) and the stream
// buffer (65536 bytes: 16384 floats): after run() returns, with the sink
// still alive, the file holds every item; close() after run() changes none.
TEST_P(FileSinkGraph, EveryItemIsInTheFileOnceRunReturns)
{
    io_scratch dir("file_sink_stop");
    for (size_t n : {0, 1, 7, 1023, 1024, 1025, 2049, 16383, 16384, 16385, 40000, 96001}) {
        SCOPED_TRACE(n);
        const std::string path = dir.file("r" + std::to_string(n));
        const std::vector<float> in = ramp(n);
        sx_top_block_sptr tb = sx_make_top_block("file_sink_stop");
        auto src = sx_make_vector_source_f(in, false, 1);
        auto sink = sx_make_file_sink(sizeof(float), path.c_str());
        tb->connect(src, 0, sink, 0);
        tb->run(GetParam().max_noutput_items);
        // The sink is alive and nobody has called close(), so the items can only be here if the
        // end of the run flushed them. Reading after destruction would hide a missing flush.
        EXPECT_TRUE(numpy_floats(path) == in) << "right after run()";
        sink->close();
        EXPECT_TRUE(sxtest::read_items<float>(path) == in) << "after close()";
    }
}

// Once the graph has stopped, open() and close() act at once: open() closes
// the old file as it makes the new one, close() closes the current one.
TEST_P(FileSinkStop, ChangesAfterTheGraphStoppedTakeEffectAtOnce)
{
    io_scratch dir("file_sink_stop");
    const std::string a = dir.file("a"), b = dir.file("b");
    const std::vector<float> in = ramp(5000);
    sx_top_block_sptr tb = sx_make_top_block("file_sink_stop");
    auto src = sx_make_vector_source_f(in, false, 1);
    auto sink = sx_make_file_sink(sizeof(float), a.c_str());
    tb->connect(src, 0, sink, 0);
    tb->run();
    // Counted while a is still open. open(b) adds one descriptor and drops one, which leaves the
    // count equal; close() then brings it to one less. If the switch waited for a work call, as it
    // does before the graph stops, the count would be one higher after open().
    int before = sxtest::open_fd_count();
    ASSERT_TRUE(sink->open(b.c_str()));
    EXPECT_EQ(before, sxtest::open_fd_count()) << "a closed as b was made";
    EXPECT_TRUE(sxtest::read_items<float>(a) == in);
    sink->close();
    EXPECT_EQ(before - 1, sxtest::open_fd_count()) << "b closed";
    // 0 rather than -1: b was created, but no work call came after the switch to fill it.
    EXPECT_EQ(0, file_size(b));
}

// An endless throttled stream stopped from outside: every item the sink
// accepted is in the file after stop() and wait(). A second round redirects
// the output and reconfigures the running graph (lock, unlock) meanwhile:
// the files together hold every item once, in order.
TEST_P(FileSinkStop, StoppedEndlessGraphLeavesEveryItemInTheFile)
{
    for (bool reconfigure : {false, true}) {
        SCOPED_TRACE(reconfigure ? "with open and lock/unlock" : "plain");
        io_scratch dir("file_sink_stop");
        const std::string a = dir.file("a"), b = dir.file("b");
        std::vector<float> pattern(1000);
        for (size_t i = 0; i < pattern.size(); i++)
            pattern[i] = float(i);
        sx_top_block_sptr tb = sx_make_top_block("file_sink_endless");
        auto src = sx_make_vector_source_f(pattern, true, 1);
        // At 200000 items a second the first 60 ms bring about 12000 items, some twelve turns of
        // the pattern.
        auto throttle = sx_make_throttle(sizeof(float), 200000.0);
        auto sink = sx_make_file_sink(sizeof(float), a.c_str());
        tb->connect(src, 0, throttle, 0);
        tb->connect(throttle, 0, sink, 0);
        tb->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        if (reconfigure) {
            for (int k = 0; k < 3; k++) {
                // The redirection falls between the first and the second lock, so the graph is
                // reconfigured once while a is the output and twice after b was opened.
                if (k == 1) {
                    ASSERT_TRUE(sink->open(b.c_str()));
                }
                tb->lock();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                tb->unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        }
        tb->stop();
        tb->wait();
        // Read after wait(), when no work call can raise the count any more. It is the sink's own
        // tally, against which the files are measured.
        const uint64_t accepted = sink->nitems_read(0);
        ASSERT_GT(accepted, 0u);
        std::vector<float> got = numpy_floats(a);
        if (reconfigure) {
            std::vector<float> rest = numpy_floats(b);
            EXPECT_FALSE(rest.empty());
            // There is one switch, so a followed by b is the order of the stream: if a ends in
            // 499, b has to begin with 500 for the comparison below to hold.
            got.insert(got.end(), rest.begin(), rest.end());
        }
        // Needed beside the pattern check: losing a multiple of 1000 items at the end would leave
        // a perfect cycle and show only in the count.
        EXPECT_EQ(accepted, got.size());
        EXPECT_TRUE(got == cycle_prefix(got.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FileSinkStop, testing::Values("TPB", "STS"));

// File sink, then file source: numpy reads the sink's file as the input,
// and the source plays it back item for item.
TEST_P(FileSinkGraph, RoundTripThroughFileEqualsInput)
{
    io_scratch dir("file_sink_graph");
    const std::string path = dir.file("c.raw");
    // 20011 items of 8 bytes are 160088 bytes, no multiple of either buffer size, so the last part
    // of the file depends on a final flush.
    std::vector<sx_complex> in(20011);
    for (size_t i = 0; i < in.size(); i++)
        in[i] = sx_complex(float(i) * 0.5f, -float(i) / 3.0f);

    {
        // The inner scope destroys graph and sink, so the file is closed before numpy and the file
        // source read it.
        sx_top_block_sptr tb = sx_make_top_block("file_sink_graph");
        auto src = sx_make_vector_source_c(in, false, 1);
        auto sink = sx_make_file_sink(sizeof(sx_complex), path.c_str());
        tb->connect(src, 0, sink, 0);
        tb->run(GetParam().max_noutput_items);
    }

    // The parameter's name is part of the result's name, which keeps the runs for different
    // parameters apart. The 0 is just the index that the name function's argument requires.
    const std::string name = "file_sink_roundtrip_" + sxtest::graph_param_name({GetParam(), 0});
    sxtest::run_oracle("io_fromfile.py", "'" + path + "' complex64 " + name);
    std::vector<sx_complex> numpy_items = sxtest::read_vector<sx_complex>(name);
    ASSERT_EQ(in.size(), numpy_items.size());
    EXPECT_TRUE(numpy_items == in);

    sx_top_block_sptr tb = sx_make_top_block("file_source_graph");
    auto src = sx_make_file_source(sizeof(sx_complex), path.c_str(), false);
    auto sink = sx_make_vector_sink_c(1);
    tb->connect(src, 0, sink, 0);
    tb->run(GetParam().max_noutput_items);
    EXPECT_TRUE(sink->data() == in);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, FileSinkGraph, testing::ValuesIn(sxtest::all_graph_params()),
                         sxtest::graph_param_name);

TEST(FileSink, TwoOpensBeforeWorkLeaveTheFirstEmptyAndTheSecondFull)
{
    io_scratch dir("file_sink");
    const std::string a = dir.file("a"), b = dir.file("b");
    int junk = 99;
    // Gives b some content beforehand; otherwise a size of 0 after open() would not show that
    // opening truncates.
    sxtest::write_file(b, &junk, sizeof junk);
    auto sink = sx_make_file_sink(sizeof(int), a.c_str());
    ASSERT_TRUE(sink->open(b.c_str()));
    EXPECT_EQ(0, file_size(a));
    EXPECT_EQ(0, file_size(b)) << "opening truncates";
    std::vector<int> items = counting(10);
    // This first work call carries out the pending change before it writes, so all ten items go to
    // b and a stays empty.
    EXPECT_EQ(10, sxtest::work_from(*sink, items));
    // Ten ints are only 40 bytes and may still sit in the buffer; destroying the sink closes b and
    // writes them out.
    sink.reset();
    EXPECT_EQ(0, file_size(a));
    EXPECT_EQ(items, sxtest::read_items<int>(b));
}

TEST(FileSink, CloseThenWorkKeepsTheFileAndDropsLaterItems)
{
    io_scratch dir("file_sink");
    const std::string a = dir.file("a");
    auto sink = sx_make_file_sink(sizeof(int), a.c_str());
    std::vector<int> first = counting(10), later = counting(5, 10);
    EXPECT_EQ(10, sxtest::work_from(*sink, first));
    sink->close();
    // The work call first carries out the close, which flushes the first ten items, then accepts
    // its five and drops them. Returning 5 and not an error lets a graph go on running without a
    // file.
    EXPECT_EQ(5, sxtest::work_from(*sink, later));
    EXPECT_EQ(first, sxtest::read_items<int>(a)) << "closed by the work call";
    EXPECT_EQ(5, sxtest::work_from(*sink, later));
    EXPECT_EQ(first, sxtest::read_items<int>(a));
}

TEST(FileSink, FailedOpenPrintsOneLineAndKeepsTheCurrentAndPendingFiles)
{
    io_scratch dir("file_sink");
    // The directory "missing" is never created, so opening bad fails whatever rights the user has.
    const std::string a = dir.file("a"), b = dir.file("b"), bad = dir.file("missing/x");
    auto sink = sx_make_file_sink(sizeof(int), a.c_str());
    std::vector<int> one = counting(4), two = counting(6, 4), three = counting(3, 10);
    EXPECT_EQ(4, sxtest::work_from(*sink, one));

    CaptureStderr();
    EXPECT_FALSE(sink->open(bad.c_str()));
    EXPECT_EQ(bad + ": No such file or directory\n", GetCapturedStderr());
    // With no change pending, these items must still go to a: the failed open() must not have
    // closed it.
    EXPECT_EQ(6, sxtest::work_from(*sink, two));

    ASSERT_TRUE(sink->open(b.c_str()));
    CaptureStderr();
    // Now b is pending. The failed open() must neither cancel that change nor replace it, so the
    // next three items land in b.
    EXPECT_FALSE(sink->open(bad.c_str()));
    EXPECT_EQ(bad + ": No such file or directory\n", GetCapturedStderr());
    EXPECT_EQ(3, sxtest::work_from(*sink, three));
    sink.reset();

    std::vector<int> want = one;
    want.insert(want.end(), two.begin(), two.end());
    EXPECT_EQ(want, sxtest::read_items<int>(a));
    EXPECT_EQ(three, sxtest::read_items<int>(b)) << "the change prepared earlier still happens";
}

TEST(FileSink, NewFilesGetMode0664LessTheUmask)
{
    io_scratch dir("file_sink");
    for (mode_t mask : {mode_t(0), mode_t(022), mode_t(027)}) {
        const std::string path = dir.file("m" + std::to_string(mask));
        // The umask belongs to the whole process, so it is put back right after the file is made
        // and before an assertion can leave the test. Each mask gets a new path because the mode
        // counts only when a file is created.
        mode_t old = umask(mask);
        {
            auto sink = sx_make_file_sink(1, path.c_str());
        }
        umask(old);
        struct stat st;
        ASSERT_EQ(0, stat(path.c_str(), &st));
        // For example 0664 less 022 is 0644, and less 027 is 0640.
        EXPECT_EQ(0664 & ~mask, st.st_mode & 0777) << "umask " << mask;
    }
}

TEST(FileSink, ConstructionRefusals)
{
    io_scratch dir("file_sink");
    const std::string bad = dir.file("missing/x");
    CaptureStderr();
    EXPECT_EQ("can't open file",
              sxtest::error_text<std::runtime_error>([&] { sx_make_file_sink(4, bad.c_str()); }));
    EXPECT_EQ(bad + ": No such file or directory\n", GetCapturedStderr());

    const std::string zero = dir.file("zero");
    // An item size of 0 is refused by the signature check with its own exception type, before the
    // path is touched.
    EXPECT_EQ("sx_io_signature(3)", sxtest::error_text<std::invalid_argument>(
                                        [&] { sx_make_file_sink(0, zero.c_str()); }));
    EXPECT_FALSE(exists(zero)) << "refused before any file is made";
}

TEST(FileSink, UnbufferedPutsEveryAcceptedItemInTheFile)
{
    io_scratch dir("file_sink");
    const std::string a = dir.file("a");
    auto sink = sx_make_file_sink(sizeof(int), a.c_str());
    sink->set_unbuffered(true);
    std::vector<int> all;
    for (int k = 0; k < 5; k++) {
        // Each batch continues the numbering of the last. The five batches come to 25 ints, 100
        // bytes, which a buffered sink could hold back entirely, so seeing them after each call
        // shows the flush.
        std::vector<int> items = counting(3 + k, int(all.size()));
        EXPECT_EQ(int(items.size()), sxtest::work_from(*sink, items));
        all.insert(all.end(), items.begin(), items.end());
        EXPECT_EQ(all, sxtest::read_items<int>(a)) << "after call " << k;
    }
}

TEST(FileSink, DestructionWithAPendingChangeClosesBothFiles)
{
    io_scratch dir("file_sink");
    const std::string a = dir.file("a"), b = dir.file("b");
    auto sink = sx_make_file_sink(sizeof(int), a.c_str());
    std::vector<int> items = counting(10);
    EXPECT_EQ(10, sxtest::work_from(*sink, items));
    ASSERT_TRUE(sink->open(b.c_str()));
    // Two files are open here: a, still current, and b, opened but waiting for a work call that
    // never comes. Destruction has to close both, hence two fewer.
    int before = sxtest::open_fd_count();
    sink.reset();
    EXPECT_EQ(before - 2, sxtest::open_fd_count());
    EXPECT_EQ(items, sxtest::read_items<int>(a));
    EXPECT_EQ(0, file_size(b));
}

// A full disk: one line naming the file, then the block finishes instead
// of being offered the same items for ever.
TEST(FileSink, WriteErrorReportsOnceAndFinishes)
{
    auto sink = sx_make_file_sink(sizeof(sx_complex), "/dev/full");
    std::vector<sx_complex> items(1000);
    CaptureStderr();
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_from(*sink, items));
    EXPECT_EQ("/dev/full: No space left on device\n", GetCapturedStderr());

    auto small = sx_make_file_sink(sizeof(int), "/dev/full");
    // Twelve bytes would fit in the buffer and the call would succeed, as ten ints do in
    // LostBufferedItemsAreReportedWhereTheFileCloses. Unbuffered, the error appears within the
    // call.
    small->set_unbuffered(true);
    std::vector<int> few = counting(3);
    CaptureStderr();
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_from(*small, few));
    EXPECT_EQ("/dev/full: No space left on device\n", GetCapturedStderr());
}

TEST(FileSink, WriteErrorEndsTheGraph)
{
    sx_top_block_sptr tb = sx_make_top_block("full_disk");
    // The source repeats without end, so run() returns only if the failed write makes the sink
    // finish.
    auto src = sx_make_vector_source_c(std::vector<sx_complex>(1), true, 1);
    auto sink = sx_make_file_sink(sizeof(sx_complex), "/dev/full");
    tb->connect(src, 0, sink, 0);
    CaptureStderr();
    tb->run();
    EXPECT_EQ(1, sxtest::line_count(GetCapturedStderr(), "/dev/full: No space left on device\n"));
}

// Items still in the stream's buffer when /dev/full is closed: one line
// naming it, whether the file is left at the switch after close() or
// open(), or at destruction; and no second line later.
TEST(FileSink, LostBufferedItemsAreReportedWhereTheFileCloses)
{
    io_scratch dir("file_sink");
    const std::string good = dir.file("good");
    struct close_case {
        const char* what;
        std::function<void(sx_file_sink&)> step;
    };
    // Each step is one way to leave /dev/full with items in its buffer. The first two need a work
    // call, since close() and open() alone only prepare the change.
    const close_case cases[] = {
        {"close() then work",
         [](sx_file_sink& s) {
             s.close();
             EXPECT_EQ(3, sxtest::work_from(s, counting(3)));
         }},
        {"open() then work",
         [&](sx_file_sink& s) {
             ASSERT_TRUE(s.open(good.c_str()));
             EXPECT_EQ(3, sxtest::work_from(s, counting(3)));
         }},
        {"destruction", [](sx_file_sink&) {}},
    };
    for (const close_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Capturing flushes every stream: it starts before the sink's.
        CaptureStderr();
        auto sink = sx_make_file_sink(sizeof(int), "/dev/full");
        // All ten are accepted: 40 bytes stay in the buffer, and the device has refused nothing
        // yet.
        EXPECT_EQ(10, sxtest::work_from(*sink, counting(10)));
        c.step(*sink);
        // For "destruction" this is where the error is reported. In the other cases it was
        // reported at the switch, and this must add no second line.
        sink.reset();
        EXPECT_EQ("/dev/full: No space left on device\n", GetCapturedStderr());
        unlink(good.c_str());
    }
}

// A missing file counts as empty, which suits the waiting loop below: it goes on until there are
// bytes.
static off_t file_bytes(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// open, close and set_unbuffered from another thread while the graph runs:
// without close, the files together hold every item once, in order; with
// close, what they hold is still in order and never doubled.
TEST(FileSink, LiveRedirectionKeepsItemsWholeAndInOrder)
{
    for (bool with_close : {false, true}) {
        SCOPED_TRACE(with_close ? "with close" : "open only");
        io_scratch dir("file_sink_live");
        const int n = 1 << 20;
        std::vector<int> in = counting(n);
        // Shared with the changer thread without a lock: after that thread starts, the main thread
        // leaves the list alone until it has joined it.
        std::vector<std::string> names{dir.file("f0")};

        sx_top_block_sptr tb = sx_make_top_block("live");
        auto src = sx_make_vector_source_i(in, false, 1);
        auto sink = sx_make_file_sink(sizeof(int), names[0].c_str());
        tb->connect(src, 0, sink, 0);
        // The first file is flushed each call, and the changer starts once it
        // holds items: otherwise a changer held off the CPU just after a
        // close() would let the whole stream be dropped.
        sink->set_unbuffered(true);
        std::atomic<bool> done(false);
        std::thread changer([&] {
            // Testing done as well ends the wait if the graph finishes first.
            while (!done.load() && file_bytes(names[0]) == 0)
                std::this_thread::yield();
            for (int k = 1; !done.load() && k < 400; k++) {
                names.push_back(dir.file("f" + std::to_string(k)));
                sink->open(names.back().c_str());
                // Odd files are buffered and even ones are not, so switches happen both with and
                // without items left in the buffer.
                sink->set_unbuffered(k % 2 == 0);
                // After k = 5, 10, 15 and so on, items may be dropped until the next open() takes
                // effect.
                if (with_close && k % 5 == 0)
                    sink->close();
                std::this_thread::yield();
            }
        });
        tb->start(4096);
        tb->wait();
        done = true;
        changer.join();
        tb.reset();
        // Closes the last file, so its buffered items are written before the files are read.
        sink.reset();

        std::vector<int> all;
        for (const std::string& f : names) {
            // A file replaced before a work call reached it is empty and adds nothing; the order
            // of names is the order of the stream.
            std::vector<int> part = sxtest::read_items<int>(f);
            all.insert(all.end(), part.begin(), part.end());
        }
        if (!with_close) {
            EXPECT_TRUE(all == in) << all.size() << " items";
        } else {
            // Dropped items leave gaps, so equality can't be asked for. Strictly rising values
            // allow gaps but neither a repeat nor a swap: 3, 4, 9 passes, 3, 4, 4 fails.
            ASSERT_FALSE(all.empty());
            for (size_t i = 1; i < all.size(); i++)
                ASSERT_LT(all[i - 1], all[i]) << "at " << i;
        }
    }
}
