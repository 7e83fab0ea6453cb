/*
 * Merges a new flat flowgraph into an earlier one and checks which block details, buffers and
 * readers survive. A graph is connected and validated, then either set up from nothing or merged
 * with the old graph. The details hang on the blocks, which both graphs share, so tests save the
 * old pointers before the merge and compare them afterwards. No scheduler is started; items are
 * put into the buffers by hand.
 */
#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_flat_flowgraph.h>
#include <sx_nop.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_sptr_magic.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// A block whose history the test sets.
class history_block : public sx_block {
public:
    // Set the history before wiring the block: a new reader starts history - 1 items behind the
    // writer.
    static std::shared_ptr<history_block> make(unsigned history)
    {
        auto b = std::dynamic_pointer_cast<history_block>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new history_block()));
        b->set_history(history);
        return b;
    }
    int general_work(int noutput_items, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return noutput_items;
    }

private:
    // The output is optional, so this block can also end a graph, as it does in the
    // replaced-upstream test.
    history_block()
        : sx_block("history_block", sx_make_io_signature(1, 1, 4), sx_make_io_signature(0, 1, 4))
    {
    }
};

typedef std::vector<std::pair<sx_endpoint, sx_endpoint>> edge_list;

// Without an old graph the connections are set up afresh. With one, the merge decides what to
// reuse. Callers may drop the result, since the blocks keep their details.
sx_flat_flowgraph_sptr wired(const edge_list& edges, sx_flat_flowgraph_sptr old = nullptr)
{
    sx_flat_flowgraph_sptr fg = sx_make_flat_flowgraph();
    for (const auto& e : edges)
        fg->connect(e.first, e.second);
    fg->validate();
    if (old)
        fg->merge_connections(old);
    else
        fg->setup_connections();
    return fg;
}

// Needs a block that is an sx_block; the cast is not checked. The result is null for a block that
// has not been wired yet.
sx_block_detail_sptr detail_of(const sx_basic_block_sptr& b)
{
    return std::dynamic_pointer_cast<sx_block>(b)->detail();
}

// Writes n consecutive 32-bit counts into a block's output 0.
void write_items(const sx_basic_block_sptr& writer, int n, int32_t first = 0)
{
    // The writer must already be wired, and n must fit in the free space, which is not checked
    // here. With the default first, item k holds the value k.
    sx_buffer_sptr buf = detail_of(writer)->output(0);
    int32_t* p = static_cast<int32_t*>(buf->write_pointer());
    for (int i = 0; i < n; i++)
        p[i] = first + i;
    // Only this step makes the items visible to readers.
    buf->update_write_pointer(n);
}

// The count is taken under the buffer's mutex, which the caller must not already hold.
int available(const sx_buffer_reader_sptr& r)
{
    boost::mutex::scoped_lock guard(r->buffer_mutex());
    return r->items_available();
}

// Bytes past the last 16-byte boundary: an address ending in 0x1c gives 12.
uintptr_t offset_in_page(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16; }

} // namespace

TEST(FlatFlowgraphMerge, UnchangedGraphKeepsReadersAndUnreadItems)
{
    sx_basic_block_sptr src = sx_make_null_source(4), sink = sx_make_null_sink(4);
    edge_list edges = { { { src, 0 }, { sink, 0 } } };
    sx_flat_flowgraph_sptr g1 = wired(edges);
    write_items(src, 5);
    sx_block_detail_sptr src_detail = detail_of(src), sink_detail = detail_of(sink);
    sx_buffer_reader_sptr reader = sink_detail->input(0);

    wired(edges, g1);
    EXPECT_EQ(src_detail, detail_of(src));
    EXPECT_EQ(sink_detail, detail_of(sink));
    EXPECT_EQ(reader, detail_of(sink)->input(0));
    EXPECT_EQ(5, available(reader));
    // Item 2 still holds 2, so the read position has not moved either.
    EXPECT_EQ(2, *(static_cast<const int32_t*>(reader->read_pointer()) + 2));
}

TEST(FlatFlowgraphMerge, InsertedBlockGetsDetailAndReadersMove)
{
    sx_basic_block_sptr src = sx_make_null_source(4), sink = sx_make_null_sink(4);
    auto mid = history_block::make(1);
    sx_flat_flowgraph_sptr g1 = wired({ { { src, 0 }, { sink, 0 } } });
    write_items(src, 3);
    sx_buffer_sptr src_buffer = detail_of(src)->output(0);
    sx_buffer_reader_sptr old_reader = detail_of(sink)->input(0);

    wired({ { { src, 0 }, { mid, 0 } }, { { mid, 0 }, { sink, 0 } } }, g1);
    ASSERT_TRUE(mid->detail());
    EXPECT_EQ(src_buffer, detail_of(src)->output(0));
    EXPECT_EQ(src_buffer, mid->detail()->input(0)->upstream());
    EXPECT_EQ(mid->detail()->output(0), detail_of(sink)->input(0)->upstream());
    EXPECT_NE(old_reader, detail_of(sink)->input(0));
    // This was the test's own reference. Once it is gone, the one reader left on the source's
    // buffer is that of the inserted block; a sink still holding its old reader would make it two.
    old_reader.reset();
    EXPECT_EQ(1u, src_buffer->reader_count()); // the sink's old reader let go
}

TEST(FlatFlowgraphMerge, ReplacedUpstreamGivesANewReaderBehindTheNewWriter)
{
    sx_basic_block_sptr a = sx_make_null_source(4), b = sx_make_null_source(4);
    auto h = history_block::make(3);
    sx_basic_block_sptr sink = sx_make_null_sink(4);
    // Gives b a detail, a buffer and ten items before it ever feeds h.
    sx_flat_flowgraph_sptr g0 = wired({ { { b, 0 }, { sink, 0 } } });
    write_items(b, 10);
    sx_flat_flowgraph_sptr g1 = wired({ { { a, 0 }, { h, 0 } } });
    write_items(a, 4);

    wired({ { { b, 0 }, { h, 0 } } }, g1);
    sx_buffer_reader_sptr r = h->detail()->input(0);
    EXPECT_EQ(detail_of(b)->output(0), r->upstream());
    // With a history of 3 that is 2 items, not the 4 written by a nor the 10 written by b.
    EXPECT_EQ(2, available(r)); // history - 1 behind b's writer
    g0.reset();
}

// The new reader would start at item written - (history - 1), of 4 bytes each. For 6 written and
// history 4 that is item 3 at byte 12; the expected move of 3 items ends at item 6, byte 24, which
// is 8 past a boundary. For 4 written and history 2 it also starts at byte 12, but only one item
// is readable, so it stops at the writer, byte 16, offset 0.
TEST(FlatFlowgraphMerge, JoiningBlockIsBroughtToAlignmentWithinItsReadableItems)
{
    struct Case {
        const char* what;
        int written;
        unsigned history;
        uintptr_t before, after;
        int available_after;
    } cases[] = {
        { "4 bytes past advances 1 item", 2, 2, 4, 8, 0 },
        { "12 bytes past advances 3 items", 6, 4, 12, 8, 0 },
        { "never past the writer", 4, 2, 12, 0, 0 },
        { "aligned position stays", 4, 1, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        sx_basic_block_sptr src = sx_make_null_source(4), sink = sx_make_null_sink(4);
        sx_flat_flowgraph_sptr g1 = wired({ { { src, 0 }, { sink, 0 } } });
        write_items(src, c.written);
        auto joining = history_block::make(c.history);
        sx_basic_block_sptr sink2 = sx_make_null_sink(4);

        // Alignment of the new reader as it would start: history - 1 behind.
        sx_buffer_sptr buf = detail_of(src)->output(0);
        sx_buffer_reader_sptr probe = sx_buffer_add_reader(buf, static_cast<int>(c.history) - 1, nullptr);
        EXPECT_EQ(c.before, offset_in_page(probe->read_pointer())) << c.what;
        // Dropped before the merge so that the buffer is not left with an extra reader.
        probe.reset();

        // The first edge is unchanged, so the source keeps its buffer and written items while only
        // the second branch is new.
        wired({ { { src, 0 }, { sink, 0 } }, { { src, 0 }, { joining, 0 } }, { { joining, 0 }, { sink2, 0 } } },
              g1);
        sx_buffer_reader_sptr r = joining->detail()->input(0);
        EXPECT_EQ(c.after, offset_in_page(r->read_pointer())) << c.what;
        EXPECT_EQ(c.available_after, available(r)) << c.what;
        EXPECT_FALSE(joining->is_unaligned());
        EXPECT_EQ(0, joining->unaligned());
    }
}

TEST(FlatFlowgraphMerge, KeptBufferTooSmallForANewReaderIsRefusedBeforeAnyChange)
{
    sx_basic_block_sptr src = sx_make_null_source(4), sink = sx_make_null_sink(4);
    sx_flat_flowgraph_sptr g1 = wired({ { { src, 0 }, { sink, 0 } } });
    unsigned capacity = detail_of(src)->output(0)->capacity();
    // A reader for this history would have to start a full capacity behind the writer.
    auto greedy = history_block::make(capacity + 1);
    sx_buffer_reader_sptr reader = detail_of(sink)->input(0);

    // Built by hand rather than with wired(), because the merge itself is expected to throw and
    // its message is wanted.
    sx_flat_flowgraph_sptr g2 = sx_make_flat_flowgraph();
    g2->connect({ src, 0 }, { greedy, 0 });
    g2->connect({ greedy, 0 }, { sink, 0 });
    g2->validate();
    std::string text = sxtest::error_text<std::runtime_error>([&] { g2->merge_connections(g1); });
    EXPECT_EQ(0u, text.find("merge_connections: the buffer of ")) << text;
    // The refusal leaves no trace: the new block has no detail and the sink still has its old
    // reader.
    EXPECT_FALSE(greedy->detail());
    EXPECT_EQ(reader, detail_of(sink)->input(0));
}

TEST(FlatFlowgraphMerge, BlockWhosePortCountChangesGetsAFreshDetail)
{
    sx_basic_block_sptr s1 = sx_make_null_source(4), s2 = sx_make_null_source(4);
    sx_basic_block_sptr n = sx_make_nop(4);
    sx_flat_flowgraph_sptr g1 = wired({ { { s1, 0 }, { n, 0 } }, { { s2, 0 }, { n, 1 } } });
    ASSERT_EQ(2u, detail_of(n)->ninputs());

    // Dropping the second edge takes the block from two inputs to one, and the remaining input
    // must still read from the buffer of s1.
    wired({ { { s1, 0 }, { n, 0 } } }, g1);
    ASSERT_EQ(1u, detail_of(n)->ninputs());
    ASSERT_TRUE(detail_of(n)->input(0));
    EXPECT_EQ(detail_of(s1)->output(0), detail_of(n)->input(0)->upstream());
}
