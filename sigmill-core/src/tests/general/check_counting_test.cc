/*
 * Runs a counting-sequence checker and a sample-number aligner and compares their return values,
 * consumed item counts, data and exact console text with worked cases. The checker tests build the
 * expected lines with small format helpers and hand items to work directly, so state must survive
 * from one call to the next. The aligner tests either go through a rig, which gives the block real
 * buffers and readers without a scheduler, or run in a whole graph. The graph tests repeat the run
 * under two schedulers, because call sizes then vary and the results must not.
 */
#include <sx_align_on_samplenumbers_ss.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_check_counting_s.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Standard output written while fn runs.
template <typename F> std::string stdout_of(F fn)
{
    // Text still waiting in the stdio buffer has to go out before the redirect, or it would be
    // counted as output of fn. Captures of stdout cannot be nested, so fn must not call this
    // helper again. A gtest failure raised inside fn prints to stdout too and ends up in the
    // returned string.
    fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Builds the line expected for one 16-bit value; the decimal is padded to five places and the hex
// to four digits. For example err16(11, 99, 4) holds "expected    11 (0x000b) got    99 (0x0063)"
// and offset 4.
std::string err16(int expected, int got, long offset)
{
    char buf[256];
    snprintf(buf, sizeof buf,
             "sx_check_counting: expected %5d (0x%04x) got %5d (0x%04x) offset %8ld (0x%08lx)\n",
             expected, expected, got, got, offset, static_cast<unsigned long>(offset));
    return buf;
}

// The 32-bit form prints the decimals as signed numbers, so a value from 0x80000000 up appears
// negative while its hex stays unsigned. The offset counts whole 32-bit values, not 16-bit items.
std::string err32(unsigned expected, unsigned got, long offset)
{
    char buf[256];
    snprintf(buf, sizeof buf,
             "sx_check_counting: expected %10d (0x%08x) got %10d (0x%08x) offset %8ld "
             "(0x%08lx)\n",
             int(expected), expected, int(got), got, offset, static_cast<unsigned long>(offset));
    return buf;
}

// The state name is appended to "enter_", so callers pass the bare word in capitals.
std::string state_line(const char* state, long offset)
{
    char buf[256];
    snprintf(buf, sizeof buf, "sx_check_counting: enter_%s at offset %8ld (0x%08lx)\n", state,
             offset, static_cast<unsigned long>(offset));
    return buf;
}

// Makes one work call with a single input and no outputs, and returns what work reports as
// handled. The vector is taken by value so that tests can pass brace lists; an empty list makes a
// call of zero items.
int feed(const sx_check_counting_s_sptr& c, std::vector<unsigned short> v)
{
    std::vector<const void*> ins{v.data()};
    std::vector<void*> outs;
    return c->work(int(v.size()), ins, outs);
}

} // namespace

// While searching, matching values are printed as well as wrong ones. The values 0, 1 and 2 match
// the initial count, the third match brings the lock at offset 2, and the value 3 then passes
// without a line.
TEST(CheckCounting, ConstructorLineAndLockAfterThreeMatches)
{
    // Declared outside the lambda so that the block outlives the capture that records its
    // constructor line.
    sx_check_counting_s_sptr c;
    EXPECT_EQ(state_line("SEARCHING", 0), stdout_of([&] { c = sx_make_check_counting_s(false); }));
    EXPECT_EQ("sx_check_counting", c->name());
    EXPECT_EQ(2, c->input_signature()->sizeof_stream_item(0));
    EXPECT_EQ(err16(0, 0, 0) + err16(1, 1, 1) + err16(2, 2, 2) + state_line("LOCKED", 2),
              stdout_of([&] {
                  EXPECT_EQ(4, feed(c, {0, 1, 2, 3}));
              }));
}

// A mismatch while searching moves the count to the received value plus one. 500 is checked
// against 0 and does not count as a match, so 501, 502 and 503 are the three matches and the lock
// comes at offset 3 rather than 2.
TEST(CheckCounting, ResynchronisesOnTheValueReceived)
{
    sx_check_counting_s_sptr c;
    stdout_of([&] { c = sx_make_check_counting_s(false); });
    EXPECT_EQ(err16(0, 500, 0) + err16(501, 501, 1) + err16(502, 502, 2) + err16(503, 503, 3) +
                  state_line("LOCKED", 3),
              stdout_of([&] {
                  feed(c, {500, 501, 502, 503});
              }));
}

TEST(CheckCounting, LockedSurvivesOneErrorAndLosesLockAfterThree)
{
    sx_check_counting_s_sptr c;
    stdout_of([&] {
        c = sx_make_check_counting_s(false);
        // 7 is a mismatch against 0 and 8, 9 and 10 are the three matches, so the block is locked
        // with four items read. The next offset is therefore 4 and the next expected value 11.
        feed(c, {7, 8, 9, 10});
    });
    // One corrupted value: one line, the count goes on, still locked.
    EXPECT_EQ(err16(11, 99, 4), stdout_of([&] { feed(c, {99, 12, 13}); }));
    // Three wrong in a row, across calls.
    EXPECT_EQ(err16(14, 0, 7) + err16(15, 0, 8) + err16(16, 0, 9) + state_line("SEARCHING", 9),
              stdout_of([&] {
                  // The run of errors has to survive the end of a call, since the third wrong
                  // value arrives in a separate one. The earlier error at offset 4 does not add to
                  // this run, because 12 and 13 matched in between; otherwise the lock would go at
                  // offset 8.
                  feed(c, {0, 0});
                  feed(c, {0});
              }));
    // Searching again: the count resynchronises.
    EXPECT_EQ(err16(17, 40, 10) + err16(41, 41, 11), stdout_of([&] { feed(c, {40, 41}); }));
}

TEST(CheckCounting, SixteenBitCountWraps)
{
    sx_check_counting_s_sptr c;
    std::string out = stdout_of([&] {
        c = sx_make_check_counting_s(false);
        // After 65535 the expected value must become 0, not 65536. That wrapped 0 is the third
        // match and brings the lock, and the last value, 1, is silent.
        feed(c, {65533, 65534, 65535, 0, 1});
    });
    EXPECT_EQ(state_line("SEARCHING", 0) + err16(0, 65533, 0) + err16(65534, 65534, 1) +
                  err16(65535, 65535, 2) + err16(0, 0, 3) + state_line("LOCKED", 3),
              out);
}

TEST(CheckCounting, ThirtyTwoBitPairsHighHalfFirst)
{
    sx_check_counting_s_sptr c;
    stdout_of([&] { c = sx_make_check_counting_s(true); });
    EXPECT_EQ(err32(0, 0x1ffff, 0) + err32(0x20000, 0x20000, 1), stdout_of([&] {
                  // The items form the pairs (1, 65535) = 0x1ffff and (2, 0) = 0x20000, so the
                  // count carries from the low half into the high half. The second line has offset
                  // 1 although its pair starts at item 2.
                  feed(c, {1, 65535, 2, 0});
              }));
    // An empty call returns 0 and prints nothing.
    EXPECT_EQ("", stdout_of([&] { EXPECT_EQ(0, feed(c, {})); }));
}

TEST(CheckCounting, ThirtyTwoBitOddCallsKeepPairsAligned)
{
    // The same count split into calls of odd sizes gives the lines of one call.
    std::vector<unsigned short> items;
    // Twelve values make 24 items, and the step from 0x1ffff to 0x20000 falls inside the search
    // phase.
    for (unsigned v = 0x1fffe; v < 0x1fffe + 12; v++) {
        items.push_back(static_cast<unsigned short>(v >> 16));
        items.push_back(static_cast<unsigned short>(v & 0xffff));
    }
    // Item 9 is the low half of 0x20002, which becomes 0x20042. Pairs 1 to 3 have matched by then,
    // so the error meets a locked block.
    items[9] ^= 0x40; // one corrupted low half, at pair 4

    sx_check_counting_s_sptr whole;
    std::string expected = stdout_of([&] {
        whole = sx_make_check_counting_s(true);
        feed(whole, items);
    });
    // Makes sure that the reference output includes a lock; without one the comparison below would
    // cover the search phase alone.
    EXPECT_NE(std::string::npos, expected.find("enter_LOCKED"));

    // The sizes add up to 24, so one pass through the table uses all items. The first call brings
    // just a high half, and the second brings its low half plus one whole pair; the block must
    // keep the half across the calls.
    const size_t sizes[] = {1, 3, 1, 5, 7, 1, 1, 5};
    sx_check_counting_s_sptr split;
    std::string got = stdout_of([&] {
        split = sx_make_check_counting_s(true);
        size_t pos = 0;
        for (size_t k = 0; pos < items.size(); k++) {
            size_t n = std::min(sizes[k % 8], items.size() - pos);
            std::vector<unsigned short> part(items.begin() + long(pos),
                                             items.begin() + long(pos + n));
            // Each call must report all its items as taken, even when it ends in the middle of a
            // pair.
            EXPECT_EQ(int(n), feed(split, part));
            pos += n;
        }
    });
    EXPECT_EQ(expected, got);

    sx_check_counting_s_sptr one;
    stdout_of([&] { one = sx_make_check_counting_s(true); });
    // A single half is consumed but cannot be judged yet, so no line appears.
    EXPECT_EQ("", stdout_of([&] { EXPECT_EQ(1, feed(one, {5})); }));
}

TEST(CheckCounting, RunsInGraphWhateverTheCallSizes)
{
    struct Case {
        const char* scheduler;
        int max_noutput_items;
    };
    // Each TEST runs in its own process, so setting the scheduler here is safe.
    const Case cases[] = {{"STS", 1}, {"STS", 7}, {"TPB", 7}, {"TPB", 100000}};
    std::vector<short> data;
    // The 40 values cross 65536 at the seventh one, after the lock, so a correct carry shows up as
    // silence.
    for (unsigned v = 65530; v < 65530 + 40; v++) {
        data.push_back(static_cast<short>(v >> 16));
        data.push_back(static_cast<short>(v & 0xffff));
    }
    for (const Case& k : cases) {
        // The variable is set before the graph is built and removed after the run, so each case
        // starts from its own choice. Limits of 1 and 7 items can end a call in the middle of a
        // pair, while 100000 is more than the 80 items of the stream.
        setenv("SX_SCHEDULER", k.scheduler, 1);
        std::string out = stdout_of([&] {
            auto tb = sx_make_top_block("top");
            auto src = sx_make_vector_source_s(data, false, 1);
            auto chk = sx_make_check_counting_s(true);
            tb->connect(src, 0, chk, 0);
            tb->run(k.max_noutput_items);
        });
        unsetenv("SX_SCHEDULER");
        EXPECT_EQ(state_line("SEARCHING", 0) + err32(0, 65530, 0) + err32(65531, 65531, 1) +
                      err32(65532, 65532, 2) + err32(65533, 65533, 3) + state_line("LOCKED", 3),
                  out)
            << k.scheduler << " " << k.max_noutput_items;
    }
}

// ---- Sample-number alignment ----

namespace {

// Frames of 2 * nchan items: sample number high half, low half, then
// filler items.
std::vector<unsigned short> frames(unsigned first, int nframes, int nchan, unsigned step = 1)
{
    // The filler holds 1000 plus the frame's index, not its sample number, so it tells where in
    // the stream a frame came from. frames(103, 20, 2) starts with 0, 103, 1000, 1000. A step of 0
    // repeats the same number in each frame.
    std::vector<unsigned short> v;
    for (int f = 0; f < nframes; f++) {
        unsigned s = first + unsigned(f) * step;
        v.push_back(static_cast<unsigned short>(s >> 16));
        v.push_back(static_cast<unsigned short>(s & 0xffff));
        for (int k = 2; k < 2 * nchan; k++)
            v.push_back(static_cast<unsigned short>(1000 + f));
    }
    return v;
}

// Lets a test call general_work directly. The constructor loads each input once into a real buffer
// with a reader, so what the block consumes moves that reader and shows in nitems_read. Each input
// must fit the 16384-item buffer, and so must a requested output.
class AlignRig {
  public:
    AlignRig(const sx_align_on_samplenumbers_ss_sptr& b,
             const std::vector<std::vector<unsigned short>>& inputs)
        : d_block(b)
    {
        const unsigned n = unsigned(inputs.size());
        // The detail has to be in place before the loop, which attaches a reader to each of its
        // inputs.
        b->set_detail(sx_make_block_detail(n, n));
        for (unsigned i = 0; i < n; i++) {
            sx_buffer_sptr buf = sx_make_buffer(16384, 2, sx_block_sptr());
            auto r = sx_buffer_add_reader(buf, 0, b);
            // The samples are copied before the write pointer moves, because moving it is what
            // makes them available to the reader.
            std::memcpy(buf->write_pointer(), inputs[i].data(), inputs[i].size() * 2);
            buf->update_write_pointer(int(inputs[i].size()));
            b->detail()->set_input(i, r);
            d_readers.push_back(r);
            d_avail.push_back(int(inputs[i].size()));
            // The fill value 0xeeee makes output slots that the block did not write easy to tell
            // from frame data.
            d_out.push_back(std::vector<unsigned short>(16384, 0xeeee));
        }
    }

    int call(int noutput_items)
    {
        std::vector<const void*> ins;
        std::vector<int> nin;
        for (size_t i = 0; i < d_readers.size(); i++) {
            ins.push_back(d_readers[i]->read_pointer());
            // d_avail keeps the total loaded, so the items on offer are that total minus those
            // read. With 80 loaded and 12 dropped, the next call offers 68.
            nin.push_back(d_avail[i] - int(d_readers[i]->items_read()));
        }
        std::vector<void*> outs;
        for (auto& o : d_out)
            outs.push_back(o.data());
        return d_block->general_work(noutput_items, nin, ins, outs);
    }

    // Each call writes from the start of these vectors again, so they show the latest call's
    // output.
    std::vector<std::vector<unsigned short>> d_out;

  private:
    sx_align_on_samplenumbers_ss_sptr d_block;
    std::vector<sx_buffer_reader_sptr> d_readers;
    std::vector<int> d_avail;
};

} // namespace

TEST(AlignOnSamplenumbers, DropsLaggingFramesThenPassesInStep)
{
    auto a = sx_make_align_on_samplenumbers_ss(2, 1);
    EXPECT_EQ("align_on_samplenumbers_ss", a->name());
    EXPECT_EQ(4, a->output_multiple());
    ASSERT_TRUE(a->check_topology(2, 2));
    auto s0 = frames(100, 20, 2);
    auto s1 = frames(103, 20, 2);
    AlignRig rig(a, {s0, s1});
    // Input 0 starts three frames behind, at 100 against 103. The first call consumes 3 * 4 = 12
    // items there and returns 0, leaving input 1 alone; data flows from the next call on.
    EXPECT_EQ("", stdout_of([&] { EXPECT_EQ(0, rig.call(40)); }));
    EXPECT_EQ(12u, a->nitems_read(0));
    EXPECT_EQ(0u, a->nitems_read(1));
    int m = 0;
    EXPECT_EQ("", stdout_of([&] { m = rig.call(40); }));
    EXPECT_EQ(40, m);
    EXPECT_EQ(std::vector<unsigned short>(s0.begin() + 12, s0.begin() + 52),
              std::vector<unsigned short>(rig.d_out[0].begin(), rig.d_out[0].begin() + 40));
    EXPECT_EQ(std::vector<unsigned short>(s1.begin(), s1.begin() + 40),
              std::vector<unsigned short>(rig.d_out[1].begin(), rig.d_out[1].begin() + 40));
}

TEST(AlignOnSamplenumbers, ZeroSampleNumbersPassThroughUnaligned)
{
    auto a = sx_make_align_on_samplenumbers_ss(2, 1);
    a->check_topology(2, 2);
    // With step 0 all sample numbers on this input are 0. The block then neither drops frames
    // against the other input, which starts at 55, nor reports the numbers as not continuous.
    auto s0 = frames(0, 10, 2, 0);
    auto s1 = frames(55, 10, 2);
    AlignRig rig(a, {s0, s1});
    int m = 0;
    EXPECT_EQ("", stdout_of([&] { m = rig.call(40); }));
    EXPECT_EQ(40, m);
    EXPECT_EQ(40u, a->nitems_read(0));
    EXPECT_EQ(40u, a->nitems_read(1));
}

TEST(AlignOnSamplenumbers, ReportsDiscontinuityAndHugeDifference)
{
    auto a = sx_make_align_on_samplenumbers_ss(2, 1);
    a->check_topology(2, 2);
    auto s0 = frames(100, 10, 2, 2); // steps of 2: not continuous
    auto s1 = frames(100 + 70000000, 10, 2, 2);
    AlignRig rig(a, {s0, s1});
    // Both conditions are only reported, and all 40 items still come out. The first numbers differ
    // by 70000000, which is above the limit named in the warning, and since both inputs step by 2
    // the difference stays constant.
    std::string out = stdout_of([&] { EXPECT_EQ(40, rig.call(40)); });
    EXPECT_NE(std::string::npos,
              out.find("Error: counter not continuous.\n ucounter_begin[0]=100 +1 !=  "
                       "ucounter_begin2=102\n"));
    EXPECT_NE(std::string::npos, out.find("Warning: counter diff greater as 64 Million\n"
                                          "         You might want to swap master and slave.\n"));
    EXPECT_NE(std::string::npos, out.find("          i=0,d_state[i].diff_end+diff_comp_end_max="
                                          "70000000,d_state[i].diff_end=0,"));
}

TEST(AlignOnSamplenumbers, TopologyAndFactoryChecks)
{
    auto a = sx_make_align_on_samplenumbers_ss(2, 1);
    EXPECT_EQ("sx_align_on_samplenumbers_ss: ERROR noutputs 2 != ninputs 3\n",
              stdout_of([&] { EXPECT_FALSE(a->check_topology(3, 2)); }));
    // The factory accepts one channel and the refusal comes from check_topology; zero channels are
    // already refused by the factory below.
    auto b = sx_make_align_on_samplenumbers_ss(1, 1);
    EXPECT_EQ("sx_align_on_samplenumbers_ss: ERROR nchan 1<2 \n",
              stdout_of([&] { EXPECT_FALSE(b->check_topology(2, 2)); }));
    EXPECT_THROW(sx_make_align_on_samplenumbers_ss(2, 0), std::invalid_argument);
    EXPECT_THROW(sx_make_align_on_samplenumbers_ss(0, 5), std::invalid_argument);
    auto c = sx_make_align_on_samplenumbers_ss(2, -1);
    EXPECT_EQ(4, c->output_multiple());
    std::vector<int> req(2);
    c->forecast(10, req);
    // Four input items per output item would be 40 here, so the floor of 4096 applies; for 2000
    // the product, 8000, is larger.
    EXPECT_EQ(4096, req[0]);
    c->forecast(2000, req);
    EXPECT_EQ(8000, req[1]);
    // Less than two frames offered: the call waits.
    c->check_topology(2, 2);
    AlignRig rig(c, {frames(1, 1, 2), frames(1, 1, 2)});
    EXPECT_EQ(0, rig.call(4));
}

TEST(AlignOnSamplenumbers, GraphDeliversStreamsInStep)
{
    for (const char* sched : {"STS", "TPB"}) {
        setenv("SX_SCHEDULER", sched, 1);
        auto tb = sx_make_top_block("top");
        // The second stream starts three frames later, so the two have sample numbers 103 to 3099
        // in common.
        auto f0 = frames(100, 3000, 2);
        auto f1 = frames(103, 3000, 2);
        auto src0 = sx_make_vector_source_s(std::vector<short>(f0.begin(), f0.end()), false, 1);
        auto src1 = sx_make_vector_source_s(std::vector<short>(f1.begin(), f1.end()), false, 1);
        auto align = sx_make_align_on_samplenumbers_ss(2, 1);
        auto snk0 = sx_make_vector_sink_s(1);
        auto snk1 = sx_make_vector_sink_s(1);
        tb->connect(src0, 0, align, 0);
        tb->connect(src1, 0, align, 1);
        tb->connect(align, 0, snk0, 0);
        tb->connect(align, 1, snk1, 0);
        std::string out = stdout_of([&] { tb->run(); });
        unsetenv("SX_SCHEDULER");
        EXPECT_EQ("", out) << sched;
        const auto o0 = snk0->data();
        const auto o1 = snk1->data();
        // The sizes must agree before o1 is indexed with positions from o0. The length is just
        // bounded from below, because a tail too short for the block's input demand can stay
        // undelivered.
        ASSERT_EQ(o0.size(), o1.size()) << sched;
        ASSERT_GE(o0.size(), 4096u) << sched;
        ASSERT_EQ(0u, o0.size() % 4) << sched;
        // Both outputs start at frame 103 and stay in step.
        EXPECT_EQ(103, o0[1]) << sched;
        // Compares the two number halves of each frame and skips the filler, which differs: frame
        // 103 carries 1003 in the first stream and 1000 in the second.
        for (size_t k = 0; k < o0.size(); k += 4) {
            ASSERT_EQ(o0[k], o1[k]) << sched << " at " << k;
            ASSERT_EQ(o0[k + 1], o1[k + 1]) << sched << " at " << k;
        }
    }
}
