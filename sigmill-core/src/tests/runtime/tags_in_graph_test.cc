// Stream tags through running graphs: the executor moves them by each
// block's policy under the thread-per-block scheduler; the single-threaded
// scheduler moves none (only blocks that move tags themselves do).

#include "sched_test_blocks.h"

#include <sx_annotator_1to1.h>
#include <sx_annotator_alltoall.h>
#include <sx_head.h>
#include <sx_keep_one_in_n.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gives the tests a head that passes 40000 items. An annotator with an interval of 10000 therefore
// adds four tags to a stream, at 0, 10000, 20000 and 30000, and the expected counts below are
// built from fours.
class TagsInGraph : public sxtest::scheduler_test {
  protected:
    // null source -> head(n), 4-byte items, in a new top block.
    void SetUp() override
    {
        // Overriding SetUp replaces the base's, so it has to be called by hand.
        sxtest::scheduler_test::SetUp();
        tb = sx_make_top_block("top");
        src = sx_make_null_source(4);
        head = sx_make_head(4, 40000);
        tb->connect(src, 0, head, 0);
    }

    sx_top_block_sptr tb;
    sx_null_source_sptr src;
    sx_head_sptr head;
};

// Sorts the offsets, so that comparisons don't depend on the order in which tags from different
// blocks were recorded.
std::vector<uint64_t> offsets(const std::vector<sx_tag_t>& tags)
{
    std::vector<uint64_t> v;
    for (const sx_tag_t& t : tags)
        v.push_back(t.abs_offset);
    std::sort(v.begin(), v.end());
    return v;
}

TEST_P(TagsInGraph, ItemCountsBeforeAndAfterARun)
{
    sx_top_block_sptr top = sx_make_top_block("top");
    auto source = sx_make_null_source(4);
    auto h = sx_make_head(4, 1000);
    auto sink = sx_make_null_sink(4);
    top->connect(source, 0, h, 0);
    top->connect(h, 0, sink, 0);
    // Before a run the counts read 0, even for an input the source doesn't have. After the run,
    // asking for a port that doesn't exist throws.
    EXPECT_EQ(source->nitems_read(0), 0u);
    EXPECT_EQ(source->nitems_written(0), 0u);

    top->run(100000);

    EXPECT_THROW(source->nitems_read(0), std::invalid_argument);
    // The source may have produced more than the head let through by the time the run ends, so
    // just a lower bound holds here. The sink's count is exact.
    EXPECT_GE(source->nitems_written(0), 1000u);
    EXPECT_EQ(sink->nitems_read(0), 1000u);
    EXPECT_THROW(sink->nitems_written(0), std::invalid_argument);
}

TEST_P(TagsInGraph, AllToAllChainsPassTagsOn)
{
    auto a0 = sx_make_annotator_alltoall(10000, 4);
    auto a1 = sx_make_annotator_alltoall(10000, 4);
    auto a2 = sx_make_annotator_alltoall(10000, 4);
    auto a3 = sx_make_annotator_alltoall(10000, 4);
    auto a4 = sx_make_annotator_alltoall(10000, 4);
    // a0 feeds two chains, a1 to a3 from output 0 and a2 to a4 from output 1.
    tb->connect(head, 0, a0, 0);
    tb->connect(a0, 0, a1, 0);
    tb->connect(a1, 0, a3, 0);
    tb->connect(a3, 0, sx_make_null_sink(4), 0);
    tb->connect(a0, 1, a2, 0);
    tb->connect(a2, 0, a4, 0);
    tb->connect(a4, 0, sx_make_null_sink(4), 0);
    tb->run(100000);

    // Nothing ahead of a0 adds tags, so it has none to record.
    EXPECT_EQ(a0->recorded_tags().size(), 0u);
    // A0's 4 tags passed on by A1 (or A2), and A1's (A2's) own 4.
    std::vector<uint64_t> both = {0, 0, 10000, 10000, 20000, 20000, 30000, 30000};
    std::vector<uint64_t> own = {0, 10000, 20000, 30000};
    EXPECT_EQ(offsets(a1->recorded_tags()), own);
    // a3 sees a1's own four tags under either scheduler. a0's four arrive as well only when the
    // executor carries them across a1.
    EXPECT_EQ(offsets(a3->recorded_tags()), sts() ? own : both);
    EXPECT_EQ(offsets(a4->recorded_tags()), sts() ? own : both);
}

TEST_P(TagsInGraph, FanInAndFanOutCopyEveryTagToEveryOutput)
{
    auto a0 = sx_make_annotator_alltoall(10000, 4);
    auto a1 = sx_make_annotator_alltoall(10000, 4);
    tb->connect(head, 0, a0, 0);
    // Both outputs of a0 go to a1, which then holds two tagged inputs of four tags each.
    tb->connect(a0, 0, a1, 0);
    tb->connect(a0, 1, a1, 1);
    // Keeps the annotators reachable, since their recorded tags are read after the run.
    std::vector<sx_annotator_alltoall_sptr> behind;
    for (int i = 0; i < 3; i++) {
        behind.push_back(sx_make_annotator_alltoall(10000, 4));
        tb->connect(a1, i, behind.back(), 0);
        tb->connect(behind.back(), 0, sx_make_null_sink(4), 0);
    }
    tb->run(100000);

    EXPECT_EQ(a0->recorded_tags().size(), 0u);
    EXPECT_EQ(a1->recorded_tags().size(), 8u);
    // With propagation each output of a1 carries the 8 tags from its two inputs and 4 of its own,
    // 12 in all. Without it the 4 of its own remain.
    for (const auto& a : behind)
        EXPECT_EQ(a->recorded_tags().size(), sts() ? 4u : 12u);
}

TEST_P(TagsInGraph, OneToOneKeepsBranchesApart)
{
    auto o0 = sx_make_annotator_1to1(10000, 4);
    auto a1 = sx_make_annotator_alltoall(10000, 4);
    auto a2 = sx_make_annotator_alltoall(10000, 4);
    auto o3 = sx_make_annotator_1to1(10000, 4);
    auto o4 = sx_make_annotator_1to1(10000, 4);
    tb->connect(head, 0, o0, 0);
    // The same head output feeds both inputs, which gives o0 as many inputs as outputs, as its
    // policy requires.
    tb->connect(head, 0, o0, 1);
    tb->connect(o0, 0, a1, 0);
    tb->connect(a1, 0, o3, 0);
    tb->connect(o3, 0, sx_make_null_sink(4), 0);
    tb->connect(o0, 1, a2, 0);
    tb->connect(a2, 0, o4, 0);
    tb->connect(o4, 0, sx_make_null_sink(4), 0);
    tb->run(100000);

    EXPECT_EQ(o0->recorded_tags().size(), 0u);
    // The 8 are o0's four tags, carried across a1, and a1's own four. Tags that strayed in from
    // the a2 branch would raise the count.
    EXPECT_EQ(o3->recorded_tags().size(), sts() ? 4u : 8u);
    EXPECT_EQ(o4->recorded_tags().size(), sts() ? 4u : 8u);
}

TEST_P(TagsInGraph, OneToOneWithUnequalCountsEndsThatBlockAndTheRun)
{
    auto o0 = sx_make_annotator_1to1(10000, 4);
    // o0 gets one input here and two outputs in the loop below, which one-to-one propagation can't
    // map.
    tb->connect(head, 0, o0, 0);
    for (int i = 0; i < 2; i++) {
        auto o = sx_make_annotator_1to1(10000, 4);
        tb->connect(o0, i, o, 0);
        tb->connect(o, 0, sx_make_null_sink(4), 0);
    }
    // The message is written while the graph runs, so the capture has to enclose the run.
    testing::internal::CaptureStderr();
    tb->run(100000);
    std::string err = testing::internal::GetCapturedStderr();
    // The single-threaded scheduler moves no tags, so it never meets the mismatch and prints
    // nothing.
    if (sts()) {
        EXPECT_EQ(err, "");
    } else {
        // Comparing the whole text also proves that the error is printed once and not again for
        // later work calls.
        EXPECT_EQ(err, "Error: sx_block_executor: propagation_policy 'ONE-TO-ONE' requires "
                       "ninputs == noutputs\n");
    }
}

TEST_P(TagsInGraph, BlockThatMovesTagsItselfRescalesThem)
{
    auto a0 = sx_make_annotator_alltoall(10000, 4);
    auto a1 = sx_make_annotator_alltoall(10000, 4);
    // Keeping one item in 10 divides tag offsets by 10, so the tag at 30000 comes out at 3000.
    auto keep = sx_make_keep_one_in_n(4, 10);
    auto last = sx_make_annotator_alltoall(1000, 4);
    tb->connect(head, 0, a0, 0);
    tb->connect(a0, 0, a1, 0);
    tb->connect(a1, 0, keep, 0);
    tb->connect(keep, 0, last, 0);
    tb->connect(last, 0, sx_make_null_sink(4), 0);
    tb->run(100000);

    EXPECT_EQ(a0->recorded_tags().size(), 0u);
    EXPECT_EQ(a1->recorded_tags().size(), 4u);
    // keep forwards the tags by itself, so a1's four get through even here. The other scheduler
    // also brings a0's four across a1, and each offset then appears twice.
    if (sts()) {
        EXPECT_EQ(offsets(last->recorded_tags()), (std::vector<uint64_t>{0, 1000, 2000, 3000}));
    } else {
        EXPECT_EQ(offsets(last->recorded_tags()),
                  (std::vector<uint64_t>{0, 0, 1000, 1000, 2000, 2000, 3000, 3000}));
    }
}

// GoogleTest runs a TEST_P body only for an instantiated suite, so this line is what puts the
// tests above to work.
SX_EACH_SCHEDULER(TagsInGraph);

} // namespace
