/*
 * Checks two kinds of annotator block, one that sums its inputs onto every output and one that
 * copies input i to output i, both of which put counted "seq" tags on their outputs and record the
 * tags that arrive. Most tests act as the executor themselves: build sets up the chain, feed and
 * tag_input fill the input buffers, step calls one block, and drain collects the output tags and
 * frees the space, in that order. Later tests run whole graphs under each scheduler, and the last
 * ones copy the recorded list while a graph is running, in a child process.
 */
#include <sx_annotator_1to1.h>
#include <sx_annotator_alltoall.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_flat_flowgraph.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>

#include <pmt.h>

#include <child_process.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The range is in absolute item offsets counted from the start of the stream, not from the
// reader's current position.
std::vector<sx_tag_t> range_tags(const sx_buffer_reader_sptr& r, uint64_t start, uint64_t end)
{
    std::vector<sx_tag_t> tags;
    r->get_tags_in_range(tags, start, end);
    return tags;
}

// A chain of annotators (or one) between null sources on its first block's
// inputs and null sinks on its last block's outputs, set up as a flat flow
// graph. The test writes the sources' buffers and calls each block's
// general_work itself, as an executor would (without its tag propagation).
class Annotator : public ::testing::Test {
  protected:
    // blocks[0] gets nin sources, blocks.back() nout sinks, and each block
    // feeds output 0 to input 0 of the next.
    void build(const std::vector<sx_block_sptr>& chain, int nin, int nout)
    {
        // Some tests build several chains in a loop, so everything from the last one is dropped
        // first. Without clearing out_tags, drain would append to the previous chain's tags.
        blocks = chain;
        sources.clear();
        sinks.clear();
        out_tags.clear();
        fg = sx_make_flat_flowgraph();
        for (int i = 0; i < nin; i++) {
            sources.push_back(sx_make_null_source(4));
            fg->connect(sx_endpoint(sources.back(), 0), sx_endpoint(blocks.front(), i));
        }
        for (size_t b = 1; b < blocks.size(); b++)
            fg->connect(sx_endpoint(blocks[b - 1], 0), sx_endpoint(blocks[b], 0));
        for (int j = 0; j < nout; j++) {
            sinks.push_back(sx_make_null_sink(4));
            fg->connect(sx_endpoint(blocks.back(), j), sx_endpoint(sinks.back(), 0));
        }
        // All the helpers below reach buffers and readers through the blocks' detail(), so none of
        // them may be called before build has got this far.
        fg->validate();
        fg->setup_connections();
    }

    // The null source is never run here. Its output buffer is the block's input stream, and the
    // test writes it in the source's place.
    sx_buffer_sptr input_buffer(int i) { return sources.at(size_t(i))->detail()->output(0); }
    // The sink is never run either, so this reader stays at the first undrained item until drain
    // moves it.
    sx_buffer_reader_sptr output_reader(int j) { return sinks.at(size_t(j))->detail()->input(0); }

    // Writes the floats onto source i's stream.
    void feed(int i, const std::vector<float>& items)
    {
        // There is no check for free space, so the caller must keep the count within what the
        // buffer can take. Long runs therefore feed one call's worth at a time, at most 16383
        // floats, and drain in between.
        sx_buffer_sptr b = input_buffer(i);
        std::memcpy(b->write_pointer(), items.data(), items.size() * sizeof(float));
        b->update_write_pointer(static_cast<int>(items.size()));
    }
    void feed_zeros(int i, int count) { feed(i, std::vector<float>(size_t(count), 0.0f)); }

    void tag_input(int i, uint64_t offset, long value)
    {
        // The offset counts from the start of the stream and not from the write pointer, so a tag
        // can be added before the item it belongs to has been fed.
        sx_tag_t tag;
        tag.abs_offset = offset;
        tag.key = pmt::pmt_string_to_symbol("mark");
        tag.value = pmt::pmt_from_long(value);
        tag.source = pmt::pmt_string_to_symbol("test");
        input_buffer(i)->add_item_tag(tag);
    }

    // One general_work call of block b for n items, outputs published after.
    void step(size_t b, int n)
    {
        // Every input is said to hold n items, which fits blocks that make one output item from
        // one input item. The caller must have fed that many beforehand.
        sx_block_detail_sptr d = blocks[b]->detail();
        std::vector<int> ninput;
        std::vector<const void*> in;
        std::vector<void*> out;
        for (unsigned i = 0; i < d->ninputs(); i++) {
            ninput.push_back(n);
            in.push_back(d->input(i)->read_pointer());
        }
        for (unsigned j = 0; j < d->noutputs(); j++)
            out.push_back(d->output(j)->write_pointer());
        // The whole request has to be done in one call. Only the outputs are advanced here, and
        // all of them, even one the block did not write. The readers on the inputs are left to
        // general_work, and tests with several steps rely on it having consumed the n items.
        ASSERT_EQ(blocks[b]->general_work(n, ninput, in, out), n);
        d->produce_each(n);
    }

    // Frees what the sinks can read (so that a long run fits the buffers),
    // keeping the tags on the freed items in out_tags[j].
    void drain()
    {
        // The first drain after build makes one empty list per sink; later ones find the size
        // right and keep what was gathered.
        out_tags.resize(sinks.size());
        for (size_t j = 0; j < sinks.size(); j++) {
            sx_buffer_reader_sptr r = output_reader(int(j));
            int n;
            {
                // The braces end the lock once the count is read, so this function does not hold
                // the mutex during the tag lookup and the pointer update below.
                boost::lock_guard<boost::mutex> guard(r->buffer_mutex());
                n = r->items_available();
            }
            // This has to come before update_read_pointer, which moves items_read. With 7 items
            // read and 7 more available, the range runs from 7 to 14.
            std::vector<sx_tag_t> t = range_tags(r, r->items_read(), r->items_read() + uint64_t(n));
            out_tags[j].insert(out_tags[j].end(), t.begin(), t.end());
            r->update_read_pointer(n);
        }
    }

    // An index into sources is an input port of the first block, and an index into sinks or
    // out_tags is an output port of the last one.
    std::vector<sx_block_sptr> blocks, sources, sinks;
    sx_flat_flowgraph_sptr fg;
    std::vector<std::vector<sx_tag_t>> out_tags;
};

// The name and the id are joined with nothing between them: annotator_1to1 with id 7 gives
// "annotator_1to17". The id tells apart two annotators of the same kind in one chain.
pmt::pmt_handle source_of(const sx_block_sptr& b)
{
    return pmt::pmt_string_to_symbol(b->name() + std::to_string(b->unique_id()));
}

// Offsets and counter values of "seq" tags from one source.
void expect_seq_tags(const std::vector<sx_tag_t>& tags, const std::vector<uint64_t>& offsets,
                     const std::vector<uint64_t>& values, const pmt::pmt_handle& source)
{
    // The sizes must agree before the loop indexes offsets by tag number. Only offsets is
    // compared, so callers must pass values of the same length.
    ASSERT_EQ(tags.size(), offsets.size());
    for (size_t k = 0; k < tags.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(tags[k].abs_offset, offsets[k]);
        EXPECT_TRUE(pmt::pmt_eq(tags[k].key, pmt::pmt_string_to_symbol("seq")));
        // This one is an assertion so that the conversion on the next line is not tried on a value
        // of another type.
        ASSERT_TRUE(pmt::pmt_is_uint64(tags[k].value));
        EXPECT_EQ(pmt::pmt_to_uint64(tags[k].value), values[k]);
        EXPECT_TRUE(pmt::pmt_eq(tags[k].source, source));
    }
}

TEST_F(Annotator, OutputsTaggedAtOneItemTakeConsecutiveCounterValues)
{
    for (bool alltoall : {true, false}) {
        SCOPED_TRACE(alltoall ? "alltoall" : "1to1");
        sx_block_sptr a;
        if (alltoall)
            a = sx_make_annotator_alltoall(1, 4);
        else
            a = sx_make_annotator_1to1(1, 4);
        // The one-to-one annotator tags only outputs with a matching input.
        build({a}, alltoall ? 1 : 2, 2);
        for (int i = 0; i < (alltoall ? 1 : 2); i++)
            feed_zeros(i, 3);
        step(0, 3);
        drain();
        // The outputs share one counter, which moves on with each tag. With two outputs, item n on
        // output j takes 2n + j, so item 2 gives 4 on output 0 and 5 on output 1.
        expect_seq_tags(out_tags[0], {0, 1, 2}, {0, 2, 4}, source_of(a));
        expect_seq_tags(out_tags[1], {0, 1, 2}, {1, 3, 5}, source_of(a));
    }
}

TEST_F(Annotator, TagsEveryMultipleOfTheSpacingHoweverCallsSplit)
{
    // The splits put the multiples at different places within a call. With 7 per call, item 10000
    // is at index 4 of the call starting at 9996. With 16383, the first call holds both 0 and
    // 10000, the second holds 20000 and 30000, and the short third one holds none.
    for (bool alltoall : {true, false}) {
        for (int per_call : {1, 7, 4096, 16383}) {
            SCOPED_TRACE(std::string(alltoall ? "alltoall " : "1to1 ") + std::to_string(per_call));
            sx_block_sptr a;
            if (alltoall)
                a = sx_make_annotator_alltoall(10000, 4);
            else
                a = sx_make_annotator_1to1(10000, 4);
            build({a}, 1, 1);
            for (int done = 0; done < 40000; done += per_call) {
                // The last call is cut to what remains: at 7 per call, 5714 calls make 39998 items
                // and the last one does 2.
                int n = std::min(per_call, 40000 - done);
                feed_zeros(0, n);
                step(0, n);
                drain();
            }
            expect_seq_tags(out_tags[0], {0, 10000, 20000, 30000}, {0, 1, 2, 3}, source_of(a));
            // Item 40000 would be the next multiple but was never processed, so no tag may have
            // been written ahead for it.
            EXPECT_TRUE(range_tags(output_reader(0), 40000, UINT64_MAX).empty());
        }
    }
}

TEST_F(Annotator, CallWithoutAMultipleWritesNoTagAndKeepsTheCounter)
{
    sx_annotator_alltoall_sptr a = sx_make_annotator_alltoall(100, 4);
    build({a}, 1, 1);
    // The first two steps use 99 of these 100 items. The one left over and the 10 fed later make
    // up the 11 items of the last step, in which item 100 is at index 1.
    feed_zeros(0, 100);
    step(0, 5); // item 0: counter 0
    drain();
    step(0, 94); // items 5 .. 98: no multiple of 100
    drain();
    EXPECT_EQ(out_tags[0].size(), 1u);
    feed_zeros(0, 10);
    step(0, 11); // item 99 .. 109: item 100 takes counter 1
    drain();
    expect_seq_tags(out_tags[0], {0, 100}, {0, 1}, source_of(a));
}

TEST_F(Annotator, NegativeSpacingWrapsSoOnlyItemZeroIsTagged)
{
    // Taken as an unsigned number, -1 is the largest value of its type, so of the 15000 items run
    // below only offset 0 is a multiple of it. A signed reading would make every item a multiple.
    sx_annotator_1to1_sptr a = sx_make_annotator_1to1(-1, 4);
    build({a}, 1, 1);
    for (int call = 0; call < 3; call++) {
        feed_zeros(0, 5000);
        step(0, 5000);
        drain();
    }
    expect_seq_tags(out_tags[0], {0}, {0}, source_of(a));
}

TEST(AnnotatorFactory, RefusesZeroSpacingAndItemsOtherThanFourBytes)
{
    // The text is what follows the block's name in the message. An item size of 0 is refused by
    // the stream signature instead, so that message stands without a block name.
    struct Case {
        int when;
        size_t itemsize;
        const char* text;
    } cases[] = {
        {0, 4, ": tag spacing must not be 0"},
        {10, 8, ": item size must be 4 bytes"},
        {10, 2, ": item size must be 4 bytes"},
        {10, 0, "sx_io_signature(3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            sx_make_annotator_alltoall(c.when, c.itemsize);
            ADD_FAILURE() << "alltoall made";
        } catch (const std::invalid_argument& e) {
            // For an item size of 8 the full text is "annotator_alltoall: item size must be 4
            // bytes"; for 0 the prefix is left out.
            EXPECT_EQ(std::string(e.what()),
                      (c.itemsize == 0 ? "" : "annotator_alltoall") + std::string(c.text));
        }
        try {
            sx_make_annotator_1to1(c.when, c.itemsize);
            ADD_FAILURE() << "1to1 made";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      (c.itemsize == 0 ? "" : "annotator_1to1") + std::string(c.text));
        }
    }
}

TEST(AnnotatorFactory, BlocksAreSetUpForTheirPolicy)
{
    sx_annotator_alltoall_sptr a = sx_make_annotator_alltoall(10, 4);
    sx_annotator_1to1_sptr o = sx_make_annotator_1to1(10, 4);
    EXPECT_EQ(a->name(), "annotator_alltoall");
    EXPECT_EQ(o->name(), "annotator_1to1");
    EXPECT_EQ(a->tag_propagation_policy(), sx_block::TAG_PROPAGATE_ALL_TO_ALL);
    EXPECT_EQ(o->tag_propagation_policy(), sx_block::TAG_PROPAGATE_ONE_TO_ONE);
    for (const sx_block_sptr& b : std::vector<sx_block_sptr>{a, o}) {
        // A rate of 1 and a history of 1 are what step depends on when it offers exactly n input
        // items for n output items.
        EXPECT_EQ(b->relative_rate(), 1.0);
        EXPECT_EQ(b->history(), 1u);
        EXPECT_EQ(b->input_signature()->min_stream_count(), 1);
        EXPECT_EQ(b->input_signature()->max_stream_count(), SX_IO_UNBOUNDED);
        EXPECT_EQ(b->output_signature()->max_stream_count(), SX_IO_UNBOUNDED);
    }
    EXPECT_TRUE(a->recorded_tags().empty());
    EXPECT_TRUE(o->recorded_tags().empty());
}

TEST_F(Annotator, AllToAllWritesTheFloatSumOfItsInputsOnEveryOutput)
{
    sx_annotator_alltoall_sptr a = sx_make_annotator_alltoall(1000, 4);
    build({a}, 2, 2);
    // The sums are exact in float, so they can be compared for equality: 1.5 + 2.25 is 3.75, and
    // the other two pairs cancel to zero.
    feed(0, {1.5f, -4.0f, 1e30f});
    feed(1, {2.25f, 4.0f, -1e30f});
    step(0, 3);
    for (int j = 0; j < 2; j++) {
        const float* out = static_cast<const float*>(output_reader(j)->read_pointer());
        EXPECT_EQ(out[0], 3.75f);
        EXPECT_EQ(out[1], 0.0f);
        // Negative zero compares equal to 0.0f, so the sign needs its own check.
        EXPECT_FALSE(std::signbit(out[1]));
        EXPECT_EQ(out[2], 0.0f);
    }
}

TEST_F(Annotator, AllToAllWithOneInputAddsItToPositiveZero)
{
    sx_annotator_alltoall_sptr a = sx_make_annotator_alltoall(1000, 4);
    build({a}, 1, 3);
    // Adding -0.0 to a sum that starts at +0.0 gives +0.0, whereas a plain copy would keep the
    // sign. The first item therefore shows that a single input goes through the sum too.
    feed(0, {-0.0f, 2.5f, -7.0f});
    step(0, 3);
    for (int j = 0; j < 3; j++) {
        const float* out = static_cast<const float*>(output_reader(j)->read_pointer());
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_FALSE(std::signbit(out[0])) << "output " << j;
        EXPECT_EQ(out[1], 2.5f);
        EXPECT_EQ(out[2], -7.0f);
    }
}

TEST_F(Annotator, OneToOneCopiesEachInputBitForBit)
{
    sx_annotator_1to1_sptr a = sx_make_annotator_1to1(1000, 4);
    build({a}, 3, 3);
    // Bit patterns a float sum would change: a signalling NaN, -0.0, a denormal.
    const uint32_t patterns[3][2] = {
        {0x7f800001u, 0x80000000u}, {0x00000001u, 0xffffffffu}, {0x12345678u, 0x7fc00000u}};
    for (int i = 0; i < 3; i++) {
        std::vector<float> items(2);
        // The bytes are copied rather than assigned as floats, since a float operation may turn a
        // signalling NaN into a quiet one.
        std::memcpy(items.data(), patterns[i], sizeof patterns[i]);
        feed(i, items);
    }
    step(0, 2);
    // Bytes are compared because a NaN is unequal to itself, even when it was copied correctly.
    for (int j = 0; j < 3; j++)
        EXPECT_EQ(std::memcmp(output_reader(j)->read_pointer(), patterns[j], sizeof patterns[j]), 0)
            << "output " << j;
}

TEST_F(Annotator, OneToOneLeavesOutputsWithoutAnInputUntouched)
{
    sx_annotator_1to1_sptr a = sx_make_annotator_1to1(1, 4);
    build({a}, 1, 2);
    // With one input, output 1 has no partner. The marker is written exactly where the block would
    // write its four items, and step then publishes those same slots, so whatever the sink reads
    // there shows whether the block touched them.
    sx_buffer_sptr spare = a->detail()->output(1);
    const float marker = 42.0f;
    std::vector<float> fill(4, marker);
    std::memcpy(spare->write_pointer(), fill.data(), sizeof(float) * fill.size());
    feed(0, {1.0f, 2.0f, 3.0f, 4.0f});
    step(0, 4);
    // Output 1's items were published unwritten.
    std::vector<float> seen(4);
    std::memcpy(seen.data(), output_reader(1)->read_pointer(), sizeof(float) * 4);
    EXPECT_EQ(seen, fill);
    drain();
    EXPECT_EQ(out_tags[0].size(), 4u);
    EXPECT_TRUE(out_tags[1].empty());
}

TEST_F(Annotator, RecordsInputTagsOfEachCallInputZeroFirst)
{
    sx_annotator_alltoall_sptr a = sx_make_annotator_alltoall(1000000, 4);
    build({a}, 2, 1);
    tag_input(1, 2, 10); // input 1's tag added first
    tag_input(0, 3, 20);
    tag_input(0, 8, 30); // beyond the first call
    feed_zeros(0, 10);
    feed_zeros(1, 10);
    step(0, 5);
    // The list goes by input number first, not by offset or by order of adding: input 0's tag at
    // item 3 precedes input 1's at item 2. The tag at item 8 is outside this call's items 0 to 4.
    std::vector<sx_tag_t> seen = a->recorded_tags();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(pmt::pmt_to_long(seen[0].value), 20);
    EXPECT_EQ(seen[0].abs_offset, 3u);
    EXPECT_EQ(pmt::pmt_to_long(seen[1].value), 10);
    EXPECT_EQ(seen[1].abs_offset, 2u);
    // This call covers items 5 to 9 and adds the tag at item 8 to the list. The two earlier
    // entries stay, as the list is kept across calls.
    step(0, 5);
    seen = a->recorded_tags();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(pmt::pmt_to_long(seen[2].value), 30);
    EXPECT_TRUE(pmt::pmt_eq(seen[2].key, pmt::pmt_string_to_symbol("mark")));
    EXPECT_TRUE(pmt::pmt_eq(seen[2].source, pmt::pmt_string_to_symbol("test")));
}

TEST_F(Annotator, NextInChainRecordsExactlyTheTagsOfThePrevious)
{
    sx_annotator_alltoall_sptr first = sx_make_annotator_alltoall(10, 4);
    sx_annotator_1to1_sptr second = sx_make_annotator_1to1(25, 4);
    build({first, second}, 1, 1);
    // Five calls of 20 make 100 items, hence ten tags from the first block and four from the
    // second. The first must be stepped before the second, which reads what it has just produced.
    // Item 25 falls at index 5 of the second call, so the second block's multiples are not tied to
    // call starts.
    for (int call = 0; call < 5; call++) {
        feed_zeros(0, 20);
        step(0, 20);
        step(1, 20);
        drain();
    }
    EXPECT_TRUE(first->recorded_tags().empty());
    std::vector<uint64_t> offsets, values;
    for (uint64_t k = 0; k < 10; k++) {
        offsets.push_back(10 * k);
        values.push_back(k);
    }
    expect_seq_tags(second->recorded_tags(), offsets, values, source_of(first));
    // The second block's own tags went to its output only (no propagation here).
    expect_seq_tags(out_tags[0], {0, 25, 50, 75}, {0, 1, 2, 3}, source_of(second));
}

// Graph runs, each test process under one scheduler.
class AnnotatorGraph : public ::testing::TestWithParam<const char*> {
  protected:
    // The variable has to be set before the test body makes its graph. The scheduler is chosen
    // once per process, while propagates() goes by the parameter, so the two agree only when each
    // parameter has a process of its own.
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
    // Whether the scheduler moves tags by the blocks' policies.
    bool propagates() const { return std::string(GetParam()) == "TPB"; }
};

// A chain of a source without tags, annotators A and B and a sink: B
// records exactly A's four tags, each once and unchanged, however the
// scheduler splits the 40000 items into calls; B's own tags go on only.
TEST_P(AnnotatorGraph, NextAnnotatorRecordsEachTagOfThePreviousOnce)
{
    for (bool one_to_one : {false, true}) {
        // The caps give calls of a single item, calls that do not line up with the tag spacing,
        // and, at 100000, a cap larger than the whole stream.
        for (int max_n : {1, 7, 100000}) {
            SCOPED_TRACE(testing::Message() << (one_to_one ? "1to1 " : "alltoall ") << max_n);
            sx_top_block_sptr tb = sx_make_top_block("annotators");
            sx_block_sptr src = sx_make_null_source(sizeof(float));
            sx_block_sptr head = sx_make_head(sizeof(float), 40000);
            sx_annotator_alltoall_sptr a = sx_make_annotator_alltoall(10000, sizeof(float));
            sx_block_sptr b;
            if (one_to_one)
                b = sx_make_annotator_1to1(10000, sizeof(float));
            else
                b = sx_make_annotator_alltoall(10000, sizeof(float));
            sx_annotator_alltoall_sptr c = sx_make_annotator_alltoall(10000, sizeof(float));
            sx_block_sptr sink = sx_make_null_sink(sizeof(float));
            tb->connect(src, 0, head, 0);
            tb->connect(head, 0, a, 0);
            tb->connect(a, 0, b, 0);
            tb->connect(b, 0, c, 0);
            tb->connect(c, 0, sink, 0);
            tb->run(max_n);

            EXPECT_TRUE(a->recorded_tags().empty());
            // The list is reached through the annotator types, so the base pointer is cast back to
            // the kind that was made above.
            std::vector<sx_tag_t> at_b =
                one_to_one ? std::dynamic_pointer_cast<sx_annotator_1to1>(b)->recorded_tags()
                           : std::dynamic_pointer_cast<sx_annotator_alltoall>(b)->recorded_tags();
            expect_seq_tags(at_b, {0, 10000, 20000, 30000}, {0, 1, 2, 3}, source_of(a));
            // C sees, at each multiple, B's own tag and then A's that the
            // executor passed on after B's work; the single-threaded
            // scheduler moves no tags, so there only B's.
            std::vector<sx_tag_t> at_c = c->recorded_tags();
            const size_t per_item = propagates() ? 2 : 1;
            ASSERT_EQ(at_c.size(), 4 * per_item);
            // With two tags per item, k = 5 is the second tag at item 20000: offset 10000 * 2,
            // value 2, source A. With one per item, k counts the multiples directly and the source
            // is B each time.
            for (size_t k = 0; k < at_c.size(); k++) {
                EXPECT_EQ(at_c[k].abs_offset, 10000 * (k / per_item));
                EXPECT_EQ(pmt::pmt_to_uint64(at_c[k].value), k / per_item);
                EXPECT_TRUE(pmt::pmt_eq(at_c[k].source, source_of(k % per_item == 0 ? b : a)));
            }
        }
    }
}

// The parameter is used as the test's name suffix in place of an index, so one scheduler's tests
// can be picked out by name.
INSTANTIATE_TEST_SUITE_P(Schedulers, AnnotatorGraph, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace

// recorded_tags() copied on the main thread while the graph runs. The probe
// runs in a child process (a copy that races an append could corrupt the
// heap): A tags every tenth item, B (of the kind named by the variable)
// records, and every copy of B's list must be a prefix of A's tags: tag k
// at item 10 k with value k.
class annotator_poll_probe : public ::testing::Test {
  public:
    void TestBody() override
    {
        // The variable is sure to be set here, because the probe is registered only when it is; a
        // null pointer could not be made into a string.
        const bool one_to_one = std::string(std::getenv("SX_ANNOTATOR_POLL")) == "1to1";
        // One tag per ten items gives full lists of 2000, 10000 and 30000 tags.
        const struct {
            int cap, nitems;
        } runs[] = {{1, 20000}, {7, 100000}, {100000, 300000}};
        for (const auto& r : runs) {
            SCOPED_TRACE(r.cap);
            sx_top_block_sptr tb = sx_make_top_block("annotator_poll");
            sx_block_sptr head = sx_make_head(sizeof(float), uint64_t(r.nitems));
            sx_annotator_alltoall_sptr a = sx_make_annotator_alltoall(10, sizeof(float));
            // Just one of b1 and ba is set, and it gives typed access to recorded_tags(). The base
            // pointer b refers to the same block and serves for the connections.
            sx_annotator_1to1_sptr b1;
            sx_annotator_alltoall_sptr ba;
            sx_block_sptr b;
            // The spacing of 2^30 is far above the longest run, so B tags only item 0 itself.
            if (one_to_one)
                b = b1 = sx_make_annotator_1to1(1 << 30, sizeof(float));
            else
                b = ba = sx_make_annotator_alltoall(1 << 30, sizeof(float));
            tb->connect(sx_make_null_source(sizeof(float)), 0, head, 0);
            tb->connect(head, 0, a, 0);
            tb->connect(a, 0, b, 0);
            tb->connect(b, 0, sx_make_null_sink(sizeof(float)), 0);
            const size_t total = size_t(r.nitems) / 10;
            tb->start(r.cap);
            size_t copies = 0, partial = 0;
            std::string fault;
            // Copies are taken without pause until one is wrong or holds all the tags. The loop
            // has no time limit of its own: if tags went missing without a wrong entry, only the
            // parent's timeout would end it.
            for (;;) {
                const std::vector<sx_tag_t> got = b1 ? b1->recorded_tags() : ba->recorded_tags();
                copies++;
                // Each entry is checked against the value its index demands, which makes a correct
                // copy of any length a prefix of A's tags. The first mismatch is kept and ends the
                // check.
                for (size_t k = 0; k < got.size() && fault.empty(); k++)
                    if (got[k].abs_offset != 10 * k || !pmt::pmt_is_uint64(got[k].value) ||
                        pmt::pmt_to_uint64(got[k].value) != k)
                        fault = "tag " + std::to_string(k) + " of a copy of " +
                                std::to_string(got.size());
                if (!fault.empty() || got.size() >= total) {
                    if (fault.empty() && got.size() > total)
                        fault = std::to_string(got.size()) + " tags";
                    break;
                }
                // Counts the copies that caught the list part-filled. The number is printed below
                // but not checked, as it depends on timing.
                if (!got.empty())
                    partial++;
            }
            // The loop breaks rather than returns, so the graph is stopped and waited for after a
            // fault as well, before the next run builds its own.
            tb->stop();
            tb->wait();
            std::printf("cap %d: %zu copies, %zu partial\n", r.cap, copies, partial);
            EXPECT_EQ(fault, "");
        }
    }
};

// The initialiser runs before main, early enough for the test to be known when the tests are run.
// In an ordinary run the variable is unset and the probe does not exist; the constant only gives
// the lambda a reason to run.
const bool poll_probe_registered = [] {
    if (!std::getenv("SX_ANNOTATOR_POLL"))
        return false;
    ::testing::RegisterTest("AnnotatorPollProbe", "PollsWhileRunning", nullptr, nullptr, __FILE__,
                            __LINE__,
                            []() -> ::testing::Test* { return new annotator_poll_probe; });
    return true;
}();

class AnnotatorPolling : public ::testing::TestWithParam<const char*> {};

TEST_P(AnnotatorPolling, CopiesTakenWhileRunningArePrefixes)
{
    for (const char* kind : {"1to1", "alltoall"}) {
        SCOPED_TRACE(kind);
        sxtest::child_options options;
        options.timeout_seconds = 240;
        // The child is this same program, filtered down to the probe. The variables passed to it
        // both register the probe and select the annotator kind and the scheduler.
        sxtest::child_result r = sxtest::run_child(
            {sxtest::self_path(), "--gtest_filter=AnnotatorPollProbe.PollsWhileRunning"},
            {{"SX_ANNOTATOR_POLL", kind}, {"SX_SCHEDULER", GetParam()}}, {}, options);
        // The three checks separate the ways to fail: a loop that never gets all its tags times
        // out, a crash shows as a signal, and a failed expectation in the probe gives a non-zero
        // exit code, for which the child's output is shown.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Schedulers, AnnotatorPolling, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });
