#include <sx_annotator_alltoall.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_flat_flowgraph.h>
#include <sx_head.h>
#include <sx_keep_one_in_n.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <pmt.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace {

// A null source, the keep-one-in-N block and a null sink, set up as a flat
// flow graph; the test writes the source's buffer and drives the block's
// general_work itself, the way an executor would.
class KeepOneInN : public ::testing::Test {
  protected:
    void build(int n)
    {
        src = sx_make_null_source(sizeof(int));
        keep = sx_make_keep_one_in_n(sizeof(int), n);
        sink = sx_make_null_sink(sizeof(int));
        seen_tags.clear();
        fg = sx_make_flat_flowgraph();
        fg->connect(sx_endpoint(src, 0), sx_endpoint(keep, 0));
        fg->connect(sx_endpoint(keep, 0), sx_endpoint(sink, 0));
        fg->validate();
        fg->setup_connections();
        upstream = src->detail()->output(0);
        in_reader = keep->detail()->input(0);
        out_buffer = keep->detail()->output(0);
        out_reader = sink->detail()->input(0);
    }

    // Writes items onto the source's stream (no more than its free space).
    void feed(const std::vector<int>& items)
    {
        ASSERT_LE(items.size(), static_cast<size_t>(space(upstream)));
        std::memcpy(upstream->write_pointer(), items.data(), items.size() * sizeof(int));
        upstream->update_write_pointer(static_cast<int>(items.size()));
    }

    void feed_count(int count, int first)
    {
        std::vector<int> items(static_cast<size_t>(count));
        std::iota(items.begin(), items.end(), first);
        feed(items);
    }

    void tag_input(uint64_t offset, int value)
    {
        sx_tag_t tag;
        tag.abs_offset = offset;
        tag.key = pmt::pmt_string_to_symbol("mark");
        tag.value = pmt::pmt_from_long(value);
        tag.source = pmt::pmt_string_to_symbol("test");
        upstream->add_item_tag(tag);
    }

    static int space(const sx_buffer_sptr& b)
    {
        boost::lock_guard<boost::mutex> guard(b->buffer_mutex());
        return b->space_available();
    }
    static int available(const sx_buffer_reader_sptr& r)
    {
        boost::lock_guard<boost::mutex> guard(r->buffer_mutex());
        return r->items_available();
    }

    // One general_work call with all readable input and at most max_out
    // items of output; the produced items are published as the executor does.
    int step(int max_out)
    {
        std::vector<int> ninput{available(in_reader)};
        std::vector<const void*> in{in_reader->read_pointer()};
        std::vector<void*> out{out_buffer->write_pointer()};
        int r = keep->general_work(std::min(max_out, space(out_buffer)), ninput, in, out);
        if (r > 0)
            keep->detail()->produce_each(r);
        return r;
    }

    // Everything that reached the sink since the last drain; the tags on
    // those items are appended to seen_tags before the items are freed.
    std::vector<int> drain()
    {
        int n = available(out_reader);
        const int* p = static_cast<const int*>(out_reader->read_pointer());
        std::vector<int> items(p, p + n);
        std::vector<sx_tag_t> tags;
        const uint64_t start = out_reader->items_read();
        out_reader->get_tags_in_range(tags, start, start + static_cast<uint64_t>(n));
        seen_tags.insert(seen_tags.end(), tags.begin(), tags.end());
        out_reader->update_read_pointer(n);
        return items;
    }

    sx_block_sptr src, sink;
    sx_keep_one_in_n_sptr keep;
    sx_flat_flowgraph_sptr fg;
    sx_buffer_sptr upstream, out_buffer;
    sx_buffer_reader_sptr in_reader, out_reader;
    std::vector<sx_tag_t> seen_tags;
};

TEST_F(KeepOneInN, KeepsEveryNthItemAcrossCalls)
{
    struct Case {
        const char* what;
        int n;      // given to the factory
        bool reset; // set_n(set_n_to) before the first call
        int set_n_to;
        int nitems;   // input 0, 1, ..., nitems - 1
        int per_call; // input items fed per call
        std::vector<int> kept;
    } cases[] = {
        {"one in three", 3, false, 0, 9, 9, {2, 5, 8}},
        {"one in one passes every item", 1, false, 0, 5, 5, {0, 1, 2, 3, 4}},
        {"n of 0 keeps every item", 0, false, 0, 4, 4, {0, 1, 2, 3}},
        {"negative n keeps every item", -5, false, 0, 4, 4, {0, 1, 2, 3}},
        {"set_n(0) acts as set_n(1)", 4, true, 0, 3, 3, {0, 1, 2}},
        {"set_n(-5) acts as set_n(1)", 4, true, -5, 3, 3, {0, 1, 2}},
        {"set_n changes the interval", 2, true, 3, 9, 9, {2, 5, 8}},
        {"the count runs on over call boundaries", 4, false, 0, 12, 1, {3, 7, 11}},
        {"uneven calls", 5, false, 0, 17, 3, {4, 9, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.n);
        if (c.reset)
            keep->set_n(c.set_n_to);
        std::vector<int> got;
        for (int first = 0; first < c.nitems; first += c.per_call) {
            feed_count(std::min(c.per_call, c.nitems - first), first);
            int r = step(1000);
            std::vector<int> out = drain();
            EXPECT_EQ(r, static_cast<int>(out.size()));
            got.insert(got.end(), out.begin(), out.end());
        }
        EXPECT_EQ(got, c.kept);
        EXPECT_EQ(keep->nitems_read(0), static_cast<uint64_t>(c.nitems));
    }
}

TEST_F(KeepOneInN, FullOutputStopsConsumingAtTheItemThatFillsIt)
{
    build(2);
    feed_count(10, 0);
    EXPECT_EQ(step(2), 2);
    EXPECT_EQ(drain(), (std::vector<int>{1, 3}));
    EXPECT_EQ(keep->nitems_read(0), 4u);
    // The rest is walked on the next call with the count back at n.
    EXPECT_EQ(step(100), 3);
    EXPECT_EQ(drain(), (std::vector<int>{5, 7, 9}));
    EXPECT_EQ(keep->nitems_read(0), 10u);
}

TEST_F(KeepOneInN, SetNRestartsThePatternMidStream)
{
    build(3);
    feed_count(2, 0); // count now one short of a kept item
    EXPECT_EQ(step(100), 0);
    keep->set_n(2);
    feed_count(4, 2);
    EXPECT_EQ(step(100), 2);
    EXPECT_EQ(drain(), (std::vector<int>{3, 5}));
}

TEST_F(KeepOneInN, RateAndPolicyStayPut)
{
    for (int n : {1, 7, 1000}) {
        build(n);
        keep->set_n(n + 1);
        EXPECT_EQ(keep->name(), "keep_one_in_n");
        EXPECT_EQ(keep->relative_rate(), 1.0);
        EXPECT_EQ(keep->tag_propagation_policy(), sx_block::TAG_PROPAGATE_NONE);
        EXPECT_EQ(keep->history(), 1u);
        EXPECT_FALSE(keep->output_multiple_set());
    }
}

// Every tag of the walked input is re-added at its input offset divided by
// n, exactly, whether or not its item was kept; past 2^24 items, where a
// single-precision offset would already be rounded.
TEST_F(KeepOneInN, TagsLandAtTheirOffsetDividedByN)
{
    struct Case {
        int n;
        std::vector<uint64_t> offsets;
    } cases[] = {
        {10, {0, 10000, 20000, 16777219}},
        {1, {16777217}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        build(c.n);
        for (size_t i = 0; i < c.offsets.size(); i++)
            tag_input(c.offsets[i], static_cast<int>(i));
        const uint64_t total = c.offsets.back() + 1;
        const int chunk = space(upstream);
        std::vector<int> zeros(static_cast<size_t>(chunk));
        uint64_t written = 0, kept = 0;
        while (keep->nitems_read(0) < total) {
            int count = static_cast<int>(
                std::min<uint64_t>(total - written, static_cast<uint64_t>(space(upstream))));
            std::memcpy(upstream->write_pointer(), zeros.data(), size_t(count) * sizeof(int));
            upstream->update_write_pointer(count);
            written += static_cast<uint64_t>(count);
            ASSERT_GE(step(chunk), 0);
            kept += drain().size();
        }
        EXPECT_EQ(kept, total / static_cast<uint64_t>(c.n));

        // Tags may sit ahead of the items written so far: collect the rest.
        std::vector<sx_tag_t> tags = seen_tags;
        std::vector<sx_tag_t> ahead;
        out_reader->get_tags_in_range(ahead, out_reader->items_read(), UINT64_MAX);
        tags.insert(tags.end(), ahead.begin(), ahead.end());
        ASSERT_EQ(tags.size(), c.offsets.size());
        for (size_t i = 0; i < tags.size(); i++) {
            EXPECT_EQ(tags[i].abs_offset, c.offsets[i] / static_cast<uint64_t>(c.n));
            EXPECT_TRUE(pmt::pmt_eq(tags[i].key, pmt::pmt_string_to_symbol("mark")));
            EXPECT_EQ(pmt::pmt_to_long(tags[i].value), static_cast<long>(i));
            EXPECT_TRUE(pmt::pmt_eq(tags[i].source, pmt::pmt_string_to_symbol("test")));
        }
    }
}

// Graph runs, each test process under one scheduler.
class KeepOneInNGraph : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { setenv("SX_SCHEDULER", GetParam(), 1); }
    void TearDown() override { unsetenv("SX_SCHEDULER"); }
    // Whether the scheduler moves tags by the blocks' policies.
    bool propagates() const { return std::string(GetParam()) == "TPB"; }
};

const int kCallSizes[] = {1, 7, 100000};

TEST_P(KeepOneInNGraph, KeptItemsDoNotDependOnCallSizes)
{
    std::vector<int> in(5000);
    std::iota(in.begin(), in.end(), 0);
    std::vector<int> want;
    for (int k = 6; k < 5000; k += 7)
        want.push_back(k);
    for (int max_n : kCallSizes) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("keep_one_in_n");
        sx_vector_source_i_sptr src = sx_make_vector_source_i(in, false, 1);
        sx_keep_one_in_n_sptr keep = sx_make_keep_one_in_n(sizeof(int), 7);
        sx_vector_sink_i_sptr sink = sx_make_vector_sink_i(1);
        tb->connect(src, 0, keep, 0);
        tb->connect(keep, 0, sink, 0);
        tb->run(max_n);
        EXPECT_EQ(sink->data(), want);
    }
}

// Two annotators tag the stream every 10000 items (the second passing the
// first's tags on), keep-one-in-10 moves the tags itself, and the annotator
// behind it finds them at the tenth of their offsets.
TEST_P(KeepOneInNGraph, TagsArriveAtTheirOffsetsDividedByN)
{
    for (int max_n : kCallSizes) {
        SCOPED_TRACE(max_n);
        sx_top_block_sptr tb = sx_make_top_block("keep_one_in_n");
        sx_block_sptr src = sx_make_null_source(sizeof(float));
        sx_block_sptr head = sx_make_head(sizeof(float), 40000);
        sx_annotator_alltoall_sptr a0 = sx_make_annotator_alltoall(10000, sizeof(float));
        sx_annotator_alltoall_sptr a1 = sx_make_annotator_alltoall(10000, sizeof(float));
        sx_keep_one_in_n_sptr keep = sx_make_keep_one_in_n(sizeof(float), 10);
        sx_annotator_alltoall_sptr last = sx_make_annotator_alltoall(1000, sizeof(float));
        sx_block_sptr sink = sx_make_null_sink(sizeof(float));
        tb->connect(src, 0, head, 0);
        tb->connect(head, 0, a0, 0);
        tb->connect(a0, 0, a1, 0);
        tb->connect(a1, 0, keep, 0);
        tb->connect(keep, 0, last, 0);
        tb->connect(last, 0, sink, 0);
        tb->run(max_n);

        // The single-threaded scheduler moves no tags: a1 then passes none
        // of a0's on, but keep-one-in-N still moves a1's own.
        std::vector<sx_tag_t> seen = last->recorded_tags();
        const size_t per_item = propagates() ? 2 : 1;
        ASSERT_EQ(seen.size(), 4 * per_item);
        const pmt::pmt_handle s0 =
            pmt::pmt_string_to_symbol("annotator_alltoall" + std::to_string(a0->unique_id()));
        const pmt::pmt_handle s1 =
            pmt::pmt_string_to_symbol("annotator_alltoall" + std::to_string(a1->unique_id()));
        for (size_t k = 0; k < seen.size(); k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(seen[k].abs_offset, 1000 * (k / per_item));
            EXPECT_EQ(pmt::pmt_to_uint64(seen[k].value), k / per_item);
            // a1's own tag of an item is stored before the one passed on from a0.
            EXPECT_TRUE(pmt::pmt_eq(seen[k].source, k % per_item == 0 ? s1 : s0));
        }
    }
}

// set_n from the application's thread while the scheduler runs the block:
// every output item is still a whole input item, in stream order, and the
// intervals stay within those set.
TEST_P(KeepOneInNGraph, SetNWhileRunningKeepsWholeItemsInOrder)
{
    std::vector<int> in(200000);
    std::iota(in.begin(), in.end(), 0);
    sx_top_block_sptr tb = sx_make_top_block("keep_one_in_n");
    sx_vector_source_i_sptr src = sx_make_vector_source_i(in, false, 1);
    sx_keep_one_in_n_sptr keep = sx_make_keep_one_in_n(sizeof(int), 2);
    sx_vector_sink_i_sptr sink = sx_make_vector_sink_i(1);
    tb->connect(src, 0, keep, 0);
    tb->connect(keep, 0, sink, 0);
    tb->start(64);
    for (int k = 0; k < 2000; k++)
        keep->set_n(1 + k % 5);
    tb->wait();
    std::vector<int> out = sink->data();
    ASSERT_FALSE(out.empty());
    // With n between 1 and 5, and each set_n restarting the count, no gap
    // exceeds 9 items.
    EXPECT_LE(out[0], 8);
    for (size_t k = 1; k < out.size(); k++) {
        ASSERT_GT(out[k], out[k - 1]);
        ASSERT_LE(out[k] - out[k - 1], 9);
    }
    EXPECT_GT(out.back(), 200000 - 10);
}

INSTANTIATE_TEST_SUITE_P(Schedulers, KeepOneInNGraph, ::testing::Values("TPB", "STS"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
