/*
 * Runs small graphs in which "burst" tags open and close files, then checks the file names, their
 * contents and the lines on stderr. Items flow from a vector source through either the burst
 * tagger or a block that inserts prepared tags, and on to the tagged file sink. The sink puts its
 * files in the working directory, so the tests change into a scratch directory before running a
 * graph. File contents, and in the burst table the expected names too, come from external oracle
 * scripts, which keeps the check independent of the sink's own code.
 */
#include "io_test_support.h"

#include <sx_burst_tagger.h>
#include <sx_tagged_file_sink.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <algorithm>
#include <fstream>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

using sxtest::io_scratch;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Passes four-byte items through and adds the given tags as their items go by.
class tag_inserter : public sx_sync_block {
  public:
    explicit tag_inserter(std::vector<sx_tag_t> tags)
        : sx_sync_block("tag_inserter", sx_make_io_signature(1, 1, 4),
                        sx_make_io_signature(1, 1, 4)),
          d_tags(std::move(tags))
    {
    }
    // A tag is added in the one call whose output range contains its offset, so chunk size does
    // not matter. If a first call handles 512 items, a tag at 600 waits for the call that starts
    // at 512. Tags on the same item go out in list order, which the empty-burst case relies on.
    int work(int n, std::vector<const void*>& in, std::vector<void*>& out) override
    {
        std::copy_n(static_cast<const int*>(in[0]), n, static_cast<int*>(out[0]));
        // The count before this call's output is added, and so the absolute offset of its first
        // item.
        const uint64_t start = nitems_written(0);
        for (const sx_tag_t& t : d_tags)
            if (t.abs_offset >= start && t.abs_offset < start + uint64_t(n))
                add_item_tag(0, t);
        return n;
    }

  private:
    std::vector<sx_tag_t> d_tags;
};

sx_tag_t tag(uint64_t offset, const char* key, pmt::pmt_handle value)
{
    sx_tag_t t;
    t.abs_offset = offset;
    t.key = pmt::pmt_string_to_symbol(key);
    t.value = value;
    return t;
}

// A time is a pair of whole seconds and a fraction: (10, 0.5) stands for 10.5 s.
pmt::pmt_handle time_value(long s, double f)
{
    return pmt::pmt_make_tuple(pmt::pmt_from_long(s), pmt::pmt_from_double(f));
}

// Changes the working directory for its lifetime.
class scoped_cwd {
  public:
    // Declare it after the io_scratch it enters. Locals are destroyed in reverse order, so the
    // process then leaves the directory before the scratch object goes. Failures use ADD_FAILURE
    // because the fatal assertions return from the function, which a constructor or destructor
    // does not allow.
    explicit scoped_cwd(const std::string& dir)
    {
        char buf[PATH_MAX];
        // If the old directory cannot be read, "." is kept, and the change back in the destructor
        // then has no effect.
        d_old = getcwd(buf, sizeof buf) ? buf : ".";
        if (chdir(dir.c_str()) != 0)
            ADD_FAILURE() << "chdir " << dir;
    }
    ~scoped_cwd()
    {
        if (chdir(d_old.c_str()) != 0)
            ADD_FAILURE() << "chdir back";
    }

  private:
    std::string d_old;
};

class TaggedFileSinkStop : public sxtest::scheduler_test {};
class TaggedFileSinkFullDisk : public sxtest::scheduler_test {};

// Either triggered or tags is filled in, not both: a non-empty triggered selects the burst tagger.
// times and files run in parallel, one entry per expected file.
struct burst_case {
    const char* what;
    int nitems;
    std::vector<std::pair<int, int>> triggered; // [first, end) runs for the burst tagger, or
    std::vector<sx_tag_t> tags;                 // the tags themselves
    std::vector<std::string> times;             // start time of each file, as text
    std::vector<std::pair<int, int>> files;     // items [first, end) of each file
};

std::vector<burst_case> cases()
{
    pmt::pmt_handle T = pmt::PMT_T, F = pmt::PMT_F;
    // At 1000 items per second item 100 starts at 0.1 s. After a time tag, counting goes on from
    // that tag: 10.5 s at item 900 puts a burst at item 1100 at 10.5 + 0.2 = 10.7 s. Of two time
    // tags the later one counts, so 5.125 s at item 2000 gives 5.625 s at item 2500. An end
    // without an open burst, a second start inside one and tags with other keys change nothing.
    return {
        {"two bursts from the burst tagger, counted at the sample rate",
         1500,
         {{100, 250}, {1100, 1200}},
         {},
         {"0.1", "1.1"},
         {{100, 250}, {1100, 1200}}},
        {"time tag before the burst, stray tags ignored",
         1500,
         {},
         {tag(900, "time", time_value(10, 0.5)), tag(50, "burst", F), tag(1100, "burst", T),
          tag(1120, "burst", T), tag(1130, "other", T), tag(1200, "burst", F),
          tag(1300, "burst", F)},
         {"10.7"},
         {{1100, 1200}}},
        {"start and end on one item give an empty file",
         600,
         {},
         {tag(300, "burst", T), tag(300, "burst", F), tag(400, "burst", T), tag(410, "burst", F)},
         {"0.3", "0.4"},
         {{300, 300}, {400, 410}}},
        {"time tag between bursts",
         3000,
         {},
         {tag(100, "burst", T), tag(200, "burst", F), tag(1000, "time", time_value(3, 0.25)),
          tag(2000, "time", time_value(5, 0.125)), tag(2500, "burst", T), tag(2600, "burst", F)},
         {"0.1", "5.625"},
         {{100, 200}, {2500, 2600}}},
    };
}

class TaggedFileSinkGraph : public sxtest::graph_test {};

} // namespace

TEST_P(TaggedFileSinkGraph, BurstsLandInFilesNamedByTheirStartTime)
{
    for (const burst_case& c : cases()) {
        SCOPED_TRACE(c.what);
        io_scratch dir("tagged_file_sink");
        std::vector<int> items = sxtest::counting(c.nitems);
        // Builds the tagger's trigger stream: 1 inside each run and 0 elsewhere. The end is
        // exclusive, so the run 100 to 250 must give a file of 150 items.
        std::vector<short> trig(size_t(c.nitems), 0);
        for (const auto& r : c.triggered)
            std::fill(trig.begin() + r.first, trig.begin() + r.second, short(1));
        {
            // First in this block, so it is destroyed last: the graph and the sink go while still
            // in the scratch directory. The files are then closed and the old directory restored
            // before any oracle runs.
            scoped_cwd cwd(dir.path());
            sx_top_block_sptr tb = sx_make_top_block("bursts");
            auto src = sx_make_vector_source_i(items, false, 1);
            auto sink = sx_make_tagged_file_sink(4, 1000.0);
            // The tags sit on the sink's own input: the single-threaded
            // scheduler moves none from block to block.
            if (!c.triggered.empty()) {
                auto triggers = sx_make_vector_source_s(trig, false, 1);
                auto tagger = sx_make_burst_tagger(4);
                tb->connect(src, 0, tagger, 0);
                tb->connect(triggers, 0, tagger, 1);
                tb->connect(tagger, 0, sink, 0);
            } else {
                auto inserter = std::make_shared<tag_inserter>(c.tags);
                tb->connect(src, 0, inserter, 0);
                tb->connect(inserter, 0, sink, 0);
            }
            tb->run(GetParam().max_noutput_items);
        }
        // Each argument pairs a burst's index with its start time, such as 0:0.1, and the script
        // leaves the matching file names in this file.
        const std::string names_file = sxtest::test_tag() + ".names";
        std::string args = names_file;
        for (size_t k = 0; k < c.times.size(); k++)
            args += " " + std::to_string(k) + ":" + c.times[k];
        sxtest::run_oracle("burst_names.py", args);
        std::ifstream in(sxtest::data_dir() + "/" + names_file);
        std::vector<std::string> names;
        for (std::string n; in >> n;)
            names.push_back(n);

        std::vector<std::string> found = dir.entries();
        std::sort(found.begin(), found.end());
        // Directory order is arbitrary, so both lists are sorted for the comparison. names itself
        // keeps the burst order, because names[k] has to match files[k] below. Comparing whole
        // lists also catches a surplus file caused by a stray tag.
        std::vector<std::string> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, found);
        // The second bound keeps the index valid if the script returns more names than there are
        // files.
        for (size_t k = 0; k < names.size() && k < c.files.size(); k++) {
            const std::string path = dir.file(names[k]);
            const std::string read_back = sxtest::test_tag() + ".items";
            sxtest::run_oracle("io_fromfile.py", "'" + path + "' int32 " + read_back);
            std::vector<int> want(items.begin() + c.files[k].first,
                                  items.begin() + c.files[k].second);
            EXPECT_EQ(want, sxtest::read_vector<int>(read_back)) << names[k];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, TaggedFileSinkGraph,
                         testing::ValuesIn(sxtest::all_graph_params()), sxtest::graph_param_name);

// A burst file that cannot be made: one line naming it, and the graph ends.
TEST(TaggedFileSink, NameThatCannotBeMadeFinishes)
{
    io_scratch dir("tagged_file_sink");
    // A directory already has the name of the first burst's file, so opening that name for writing
    // fails. Permissions would be a weaker obstacle, since root passes them.
    ASSERT_EQ(0, mkdir(dir.file("file0_0.10000000.dat").c_str(), 0755));
    std::vector<short> trig(1000, 0);
    std::fill(trig.begin() + 100, trig.begin() + 200, short(1));
    scoped_cwd cwd(dir.path());
    sx_top_block_sptr tb = sx_make_top_block("bursts");
    // Both sources repeat without end, so run() returns only if the sink itself ends the graph
    // after the failed open.
    auto src = sx_make_vector_source_i(sxtest::counting(1000), true, 1);
    auto triggers = sx_make_vector_source_s(trig, true, 1);
    auto tagger = sx_make_burst_tagger(4);
    auto sink = sx_make_tagged_file_sink(4, 1000.0);
    tb->connect(src, 0, tagger, 0);
    tb->connect(triggers, 0, tagger, 1);
    tb->connect(tagger, 0, sink, 0);
    CaptureStderr();
    tb->run();
    // The trigger comes round again every 1000 items, yet the message may appear only once.
    EXPECT_EQ(1, sxtest::line_count(GetCapturedStderr(), "file0_0.10000000.dat: Is a directory\n"));
}

// A burst still open when run() returns: its file, read by numpy with the
// sink alive, holds every item of the burst so far.
TEST_P(TaggedFileSinkStop, OpenBurstIsInItsFileOnceRunReturns)
{
    // The burst starts at item 100, so it holds 1, 1024, 1025, 16384 and 40000 items: a single
    // one, sizes at and just past a power of two, and a long run.
    for (int n : {101, 1124, 1125, 16484, 40100}) {
        SCOPED_TRACE(n);
        io_scratch dir("tagged_file_sink_stop");
        std::vector<int> items = sxtest::counting(n);
        scoped_cwd cwd(dir.path());
        sx_top_block_sptr tb = sx_make_top_block("open_burst");
        auto src = sx_make_vector_source_i(items, false, 1);
        // A start tag with no end tag, so the file is still open when the source runs dry.
        auto inserter =
            std::make_shared<tag_inserter>(std::vector<sx_tag_t>{tag(100, "burst", pmt::PMT_T)});
        auto sink = sx_make_tagged_file_sink(4, 1000.0);
        tb->connect(src, 0, inserter, 0);
        tb->connect(inserter, 0, sink, 0);
        tb->run();
        ASSERT_EQ(std::vector<std::string>{"file0_0.10000000.dat"}, dir.entries());
        const std::string read_back = sxtest::test_tag() + ".items";
        // The sink is still in scope here, so the data must have reached the file by the end of
        // run(), not through the sink's destructor.
        sxtest::run_oracle("io_fromfile.py",
                           "'" + dir.file("file0_0.10000000.dat") + "' int32 " + read_back);
        EXPECT_EQ(std::vector<int>(items.begin() + 100, items.end()),
                  sxtest::read_vector<int>(read_back));
    }
}

// An endless throttled stream stopped from outside inside a burst: the
// burst's file holds every item the sink accepted from the burst's start.
TEST_P(TaggedFileSinkStop, StoppedEndlessGraphLeavesTheOpenBurstInItsFile)
{
    io_scratch dir("tagged_file_sink_stop");
    scoped_cwd cwd(dir.path());
    sx_top_block_sptr tb = sx_make_top_block("endless_burst");
    auto src = sx_make_vector_source_i(sxtest::counting(1000), true, 1);
    // Limits the endless source to 200000 items per second, which keeps the file small while the
    // graph waits to be stopped.
    auto throttle = sx_make_throttle(4, 200000.0);
    auto inserter =
        std::make_shared<tag_inserter>(std::vector<sx_tag_t>{tag(100, "burst", pmt::PMT_T)});
    auto sink = sx_make_tagged_file_sink(4, 1000.0);
    tb->connect(src, 0, throttle, 0);
    tb->connect(throttle, 0, inserter, 0);
    tb->connect(inserter, 0, sink, 0);
    EXPECT_EQ("", sxtest::run_then_stop(*tb));
    const uint64_t accepted = sink->nitems_read(0);
    // The burst must have begun before the stop. The difference below is unsigned, so a smaller
    // count would wrap to a huge number.
    ASSERT_GT(accepted, 100u);
    const std::string read_back = sxtest::test_tag() + ".items";
    sxtest::run_oracle("io_fromfile.py",
                       "'" + dir.file("file0_0.10000000.dat") + "' int32 " + read_back);
    std::vector<int> got = sxtest::read_vector<int>(read_back);
    ASSERT_EQ(accepted - 100, got.size());
    // The source repeats 0 to 999 and the file starts at item 100, so entry 0 is 100 and entry 900
    // is 1000 % 1000 = 0. A lost or doubled chunk shifts everything after it.
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_EQ(int((i + 100) % 1000), got[i]) << "item " << i;
}

INSTANTIATE_TEST_SUITE_P(Schedulers, TaggedFileSinkStop, testing::Values("TPB", "STS"));

// A full disk: each burst file is a link to /dev/full. Bursts short enough
// to stay in the stream's buffer and bursts longer than it are each named
// in one line with the reason, the last one (still open) already when
// run() returns, and no line comes again at destruction.
TEST_P(TaggedFileSinkFullDisk, EveryLostBurstIsNamedOnce)
{
    // Burst k starts at item 100 + 10000 * k, which at 1000 items per second is 0.1 + 10 * k
    // seconds; k = 3 gives 30.1.
    const char* names[] = {"file0_0.10000000.dat", "file1_10.10000000.dat", "file2_20.10000000.dat",
                           "file3_30.10000000.dat", "file4_40.10000000.dat"};
    // At four bytes an item these bursts take 40 and 20000 bytes. With the short one the error
    // first shows when the stream is flushed or closed, with the long one already while writing.
    for (int length : {10, 5000}) {
        SCOPED_TRACE(length);
        io_scratch dir("tagged_file_sink_full");
        // Opening follows the link and succeeds; only the writes fail, with the no-space error.
        for (const char* n : names)
            ASSERT_EQ(0, symlink("/dev/full", dir.file(n).c_str()));
        std::vector<sx_tag_t> tags;
        for (int k = 0; k < 5; k++) {
            tags.push_back(tag(uint64_t(100 + 10000 * k), "burst", pmt::PMT_T));
            if (k < 4) // the last burst is still open when the stream ends
                tags.push_back(tag(uint64_t(100 + 10000 * k + length), "burst", pmt::PMT_F));
        }
        scoped_cwd cwd(dir.path());
        sx_top_block_sptr tb = sx_make_top_block("full_disk_bursts");
        // Ends the stream exactly length items into the fifth burst, so the last file is as long
        // as the others but never sees an end tag.
        auto src = sx_make_vector_source_i(sxtest::counting(40100 + length), false, 1);
        auto inserter = std::make_shared<tag_inserter>(tags);
        auto sink = sx_make_tagged_file_sink(4, 1000.0);
        tb->connect(src, 0, inserter, 0);
        tb->connect(inserter, 0, sink, 0);
        CaptureStderr();
        tb->run();
        const std::string err = GetCapturedStderr();
        for (const char* n : names)
            EXPECT_EQ(1, sxtest::line_count(err, std::string(n) + ": No space left on device\n"))
                << n << " in\n"
                << err;
        // The graph and this pointer may both keep the sink alive, so both are released inside the
        // capture. A destructor that reported the lost burst again would show up here.
        CaptureStderr();
        tb.reset();
        sink.reset();
        EXPECT_EQ("", GetCapturedStderr());
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, TaggedFileSinkFullDisk, testing::Values("TPB", "STS"));
