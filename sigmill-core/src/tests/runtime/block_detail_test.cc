/*
 * Exercises the detail object that links a block to its output buffers and input readers and
 * gathers what the block produced. Some tests use a detail with empty slots to pin down which
 * calls are refused and with what error. Others wire a source to a sink by hand, with no scheduler
 * running, so that produce, consume and set_done on one block can be observed in the buffers the
 * two blocks share. Posted messages are queued in the detail too, so posting before and after it
 * is set is covered, also from several threads.
 */
#include "wired_blocks.h"

#include <sx_block_detail.h>
#include <sx_buffer.h>

#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

using sxtest::attach_input;
using sxtest::attach_output;
using sxtest::make_stub;

// A source with two outputs feeding both inputs of a sink.
class BlockDetail : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Taken before the first block is made, so that TearDown can ask for the same four counts
        // back.
        details_at_start = sx_block_detail_ncurrently_allocated();
        blocks_at_start = sx_basic_block_ncurrently_allocated();
        buffers_at_start = sx_buffer_ncurrently_allocated();
        readers_at_start = sx_buffer_reader_ncurrently_allocated();
        src = make_stub("src", 0, 2);
        dst = make_stub("dst", 2, 0);
        // Outputs come first because a reader is attached to a buffer that already exists.
        out0 = attach_output(src, 0);
        out1 = attach_output(src, 1);
        in0 = attach_input(out0, dst, 0);
        in1 = attach_input(out1, dst, 1);
    }
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so their handles are dropped here; otherwise the
        // counts below would still include the objects they hold.
        in0.reset();
        in1.reset();
        out0.reset();
        out1.reset();
        src.reset();
        dst.reset();
        EXPECT_EQ(details_at_start, sx_block_detail_ncurrently_allocated());
        EXPECT_EQ(blocks_at_start, sx_basic_block_ncurrently_allocated());
        EXPECT_EQ(buffers_at_start, sx_buffer_ncurrently_allocated());
        EXPECT_EQ(readers_at_start, sx_buffer_reader_ncurrently_allocated());
    }

    int details_at_start = 0, blocks_at_start = 0, buffers_at_start = 0, readers_at_start = 0;
    std::shared_ptr<sxtest::stub_block> src, dst;
    sx_buffer_sptr out0, out1;
    sx_buffer_reader_sptr in0, in1;
};

TEST(BlockDetailAlone, NewDetailIsEmptyAndCounted)
{
    int before = sx_block_detail_ncurrently_allocated();
    {
        // The inner scope destroys the detail before the last check of the count.
        sx_block_detail_sptr d = sx_make_block_detail(2, 3);
        EXPECT_EQ(before + 1, sx_block_detail_ncurrently_allocated());
        EXPECT_EQ(2u, d->ninputs());
        EXPECT_EQ(3u, d->noutputs());
        EXPECT_FALSE(d->done());
        EXPECT_EQ(0, d->produced);
        for (unsigned i = 0; i < 2; i++)
            EXPECT_FALSE(d->input(i));
        for (unsigned i = 0; i < 3; i++)
            EXPECT_FALSE(d->output(i));
        EXPECT_FALSE(d->tpb.input_changed);
        EXPECT_FALSE(d->tpb.output_changed);
        EXPECT_TRUE(d->tpb.messages.empty());
    }
    EXPECT_EQ(before, sx_block_detail_ncurrently_allocated());
}

struct refused_index {
    const char* what;
    std::function<void(sx_block_detail&)> call;
    const char* text;
};

TEST(BlockDetailAlone, OutOfRangePortsAreRefusedWithTheOperationsName)
{
    std::vector<sx_tag_t> tags;
    sx_tag_t tag;
    tag.key = pmt::pmt_intern("k");
    // With 2 inputs and 3 outputs, index 2 is the first bad input but still a good output, so a
    // check against the wrong count would show. consume and produce find their slot through
    // input() and output(), which is why the text names those. The texts for nitems_read and
    // nitems_written differ from the method names and are matched as they stand.
    const refused_index cases[] = {
        {"set_input", [](sx_block_detail& d) { d.set_input(2, nullptr); },
         "sx_block_detail::set_input"},
        {"set_output", [](sx_block_detail& d) { d.set_output(3, nullptr); },
         "sx_block_detail::set_output"},
        {"input", [](sx_block_detail& d) { d.input(2); }, "sx_block_detail::input"},
        {"output", [](sx_block_detail& d) { d.output(3); }, "sx_block_detail::output"},
        {"consume 5", [](sx_block_detail& d) { d.consume(5, 1); }, "sx_block_detail::input"},
        {"consume -1", [](sx_block_detail& d) { d.consume(-1, 1); }, "sx_block_detail::input"},
        {"produce 3", [](sx_block_detail& d) { d.produce(3, 1); }, "sx_block_detail::output"},
        {"produce -1", [](sx_block_detail& d) { d.produce(-1, 1); }, "sx_block_detail::output"},
        {"nitems_read", [](sx_block_detail& d) { d.nitems_read(2); },
         "sx_block_detail::n_input_items"},
        {"nitems_written", [](sx_block_detail& d) { d.nitems_written(3); },
         "sx_block_detail::n_output_items"},
        {"add_item_tag", [&](sx_block_detail& d) { d.add_item_tag(3, tag); },
         "sx_block_detail::add_item_tag"},
        {"get_tags_in_range", [&](sx_block_detail& d) { d.get_tags_in_range(tags, 2, 0, 9); },
         "sx_block_detail::get_tags_in_range"},
        {"get_tags_in_range key",
         [&](sx_block_detail& d) { d.get_tags_in_range(tags, 2, 0, 9, tag.key); },
         "sx_block_detail::get_tags_in_range"},
    };
    for (const refused_index& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh detail per case keeps a count left in produced from reaching the next case.
        sx_block_detail_sptr d = sx_make_block_detail(2, 3);
        try {
            c.call(*d);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(c.text, e.what());
        }
        // A refused produce must not leave its count behind.
        EXPECT_EQ(0, d->produced);
    }

    // Counts below 1 do nothing, whatever the index.
    sx_block_detail_sptr d = sx_make_block_detail(2, 3);
    EXPECT_NO_THROW(d->consume(5, 0));
    EXPECT_NO_THROW(d->consume(-1, -4));
    EXPECT_NO_THROW(d->produce(7, 0));

    // A detail without outputs still notes what its block reports.
    sx_block_detail_sptr sink = sx_make_block_detail(1, 0);
    sink->produce_each(5);
    EXPECT_EQ(5, sink->produced);

    // A detail without inputs refuses every set_input.
    sx_block_detail_sptr none = sx_make_block_detail(0, 1);
    EXPECT_THROW(none->set_input(0, nullptr), std::invalid_argument);
}

TEST(BlockDetailAlone, OperationsOnUnfilledSlotsAreRefused)
{
    sx_block_detail_sptr d = sx_make_block_detail(1, 1);
    // The index is in range here but the slot is empty, which gives runtime_error; a bad index
    // gives invalid_argument.
    EXPECT_THROW(d->consume(0, 1), std::runtime_error);
    EXPECT_THROW(d->consume_each(1), std::runtime_error);
    EXPECT_THROW(d->produce(0, 1), std::runtime_error);
    EXPECT_THROW(d->produce_each(1), std::runtime_error);
    EXPECT_THROW(d->nitems_read(0), std::runtime_error);
    EXPECT_THROW(d->nitems_written(0), std::runtime_error);
    EXPECT_EQ(0, d->produced);
    // Marking done has nothing to pass on.
    d->set_done(true);
    EXPECT_TRUE(d->done());
}

TEST_F(BlockDetail, SlotsHoldWhatWasSet)
{
    EXPECT_EQ(out0, src->detail()->output(0));
    EXPECT_EQ(out1, src->detail()->output(1));
    EXPECT_EQ(in0, dst->detail()->input(0));
    EXPECT_EQ(in1, dst->detail()->input(1));
    // Replacing a slot releases the reader it held.
    int readers = sx_buffer_reader_ncurrently_allocated();
    // The slot and in1 both hold the reader, so it is destroyed once the two have let go.
    dst->detail()->set_input(1, nullptr);
    in1.reset();
    EXPECT_EQ(readers - 1, sx_buffer_reader_ncurrently_allocated());
}

TEST_F(BlockDetail, ProduceAdvancesOutputsAndCollectsCounts)
{
    sx_block_detail_sptr d = src->detail();
    d->produce(0, 3);
    d->produce(1, 4);
    // Counts are joined bit by bit: 3 | 4 is 7. The zero and negative counts below leave both this
    // value and the buffers as they were.
    EXPECT_EQ(3 | 4, d->produced);
    EXPECT_EQ(3u, d->nitems_written(0));
    EXPECT_EQ(4u, d->nitems_written(1));

    d->produce_each(0);
    d->produce_each(-2);
    EXPECT_EQ(7, d->produced);
    EXPECT_EQ(3u, out0->items_written());
    EXPECT_EQ(4u, out1->items_written());

    // produced keeps its value until it is cleared from outside, so it is set to 0 before the next
    // round. The buffer totals run on: 3 + 8 = 11 and 4 + 8 = 12.
    d->produced = 0;
    d->produce_each(8);
    EXPECT_EQ(8, d->produced);
    EXPECT_EQ(11u, src->nitems_written(0));
    EXPECT_EQ(12u, src->nitems_written(1));
    EXPECT_EQ(11, sxtest::locked(out0, [&] { return in0->items_available(); }));
}

TEST_F(BlockDetail, ConsumeAdvancesInputs)
{
    src->detail()->produce_each(20);
    sx_block_detail_sptr d = dst->detail();
    // Of its 20 items, input 1 gives up 5 here and 3 below, so 20 - 8 = 12 remain readable.
    d->consume(1, 5);
    EXPECT_EQ(0u, d->nitems_read(0));
    EXPECT_EQ(5u, d->nitems_read(1));
    d->consume_each(3);
    d->consume_each(0);
    d->consume_each(-1);
    EXPECT_EQ(3u, dst->nitems_read(0));
    EXPECT_EQ(8u, dst->nitems_read(1));
    EXPECT_EQ(12, sxtest::locked(out1, [&] { return in1->items_available(); }));

    // The block's forms go through its detail.
    dst->consume(0, 2);
    dst->consume_each(1);
    // Reads add up across both ways of calling: 3 + 2 + 1 = 6 on input 0 and 8 + 1 = 9 on input 1.
    EXPECT_EQ(6u, in0->items_read());
    EXPECT_EQ(9u, in1->items_read());
    src->produce(1, 6);
    EXPECT_EQ(26u, src->nitems_written(1));
    EXPECT_EQ(20u, src->nitems_written(0));
}

TEST_F(BlockDetail, DoneFlagReachesOutputAndUpstreamBuffers)
{
    src->detail()->set_done(true);
    EXPECT_TRUE(src->detail()->done());
    EXPECT_TRUE(out0->is_done());
    EXPECT_TRUE(out1->is_done());
    src->detail()->set_done(false);
    EXPECT_FALSE(src->detail()->done());
    EXPECT_FALSE(out0->is_done());
    EXPECT_FALSE(out1->is_done());

    // A reading block marks the buffers that it reads.
    dst->detail()->set_done(true);
    EXPECT_TRUE(dst->detail()->done());
    // A reader reports the flag of the buffer behind it, the same buffer that src writes to. The
    // mark stops there: the source's own detail stays not done.
    EXPECT_TRUE(in0->is_done());
    EXPECT_TRUE(in1->is_done());
    EXPECT_FALSE(src->detail()->done());
    dst->detail()->set_done(false);
    EXPECT_FALSE(out0->is_done());
    EXPECT_FALSE(out1->is_done());
}

TEST_F(BlockDetail, PostedValuesQueueOnceTheBlockHasADetail)
{
    auto late = std::make_shared<sxtest::stub_block>("late", 0, 0);
    pmt::pmt_handle early = pmt::pmt_intern("early");
    late->post(early); // no detail yet: dropped
    late->set_detail(sx_make_block_detail(0, 0));
    pmt::pmt_handle a = pmt::pmt_from_long(1), b = pmt::pmt_from_long(2);
    late->post(a);
    late->detail()->_post(b);
    sx_tpb_detail& tpb = late->detail()->tpb;
    // Getting a first shows that early was not kept for later. The block's post and the detail's
    // _post fill the same queue, in order.
    EXPECT_EQ(a, tpb.delete_head_nowait());
    EXPECT_EQ(b, tpb.delete_head_nowait());
    // An empty queue returns an empty handle at once instead of waiting.
    EXPECT_FALSE(tpb.delete_head_nowait());
}

TEST(BlockDetailAlone, PostsFromOtherThreadsMeetTheDetailBeingSet)
{
    auto b = std::make_shared<sxtest::stub_block>("b", 0, 0);
    const int nposters = 3, nposts = 200;
    std::vector<boost::thread> posters;
    for (int t = 0; t < nposters; t++)
        posters.emplace_back([&] {
            for (int i = 0; i < nposts; i++)
                b->post(pmt::PMT_T);
        });
    // Runs while the posters may still be posting, so the number queued differs from run to run
    // and can be anything from 0 to 600. The test can therefore just bound it, and checks exactly
    // the one post made after the threads have ended.
    b->set_detail(sx_make_block_detail(0, 0));
    for (boost::thread& t : posters)
        t.join();
    // Values posted before the detail was set are dropped, none after.
    size_t queued = b->detail()->tpb.messages.size();
    EXPECT_LE(queued, size_t(nposters * nposts));
    b->post(pmt::PMT_F);
    EXPECT_EQ(queued + 1, b->detail()->tpb.messages.size());
}

} // namespace
