/*
 * Checks how a flat flowgraph turns validated edges into runtime state: one detail per block, one
 * buffer per connected output and one reader per connected input. The wiring tests connect blocks,
 * call validate() and then setup_connections(), and read the result back through the blocks'
 * details; no work is ever run. Settings that shape a buffer must be in place before
 * setup_connections(), because sizes and read positions are derived there. The last test needs no
 * graph and calls the static make_block_vector() directly.
 */
#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_flat_flowgraph.h>
#include <sx_hier_block2.h>
#include <sx_nop.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_sptr_magic.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

// A block whose history, output multiple and relative rate a test sets.
class shaped_block : public sx_block {
public:
    static std::shared_ptr<shaped_block> make(int itemsize, int nin, int nout)
    {
        // The raw pointer goes through sptr_magic first so that the new block gets its owning
        // pointer; the cast then restores the derived type, through which the tests reach the
        // setters.
        return std::dynamic_pointer_cast<shaped_block>(
            sigmill::detail::sptr_magic::fetch_initial_sptr(new shaped_block(itemsize, nin, nout)));
    }
    // Claims a full output without writing or consuming anything, which is acceptable only because
    // no test here starts the graph.
    int general_work(int noutput_items, std::vector<int>&, std::vector<const void*>&,
                     std::vector<void*>&) override
    {
        return noutput_items;
    }
    using sx_block::set_history;
    using sx_block::set_output_multiple;
    using sx_block::set_relative_rate;

private:
    shaped_block(int itemsize, int nin, int nout)
        : sx_block("shaped", sx_make_io_signature(nin, nin, itemsize),
                   sx_make_io_signature(nout, nout, itemsize))
    {
    }
};

void link(const sx_flat_flowgraph_sptr& fg, sx_basic_block_sptr a, int ap, sx_basic_block_sptr b, int bp)
{
    fg->connect(sx_endpoint(a, ap), sx_endpoint(b, bp));
}

// The item count the buffer reaches after rounding up to whole pages.
unsigned page_rounded(unsigned nitems, unsigned itemsize)
{
    unsigned page = static_cast<unsigned>(getpagesize());
    unsigned a = page, b = itemsize;
    while (b) {
        unsigned t = a % b;
        a = b;
        b = t;
    }
    // The smallest item count that fills whole pages, using the greatest common divisor that the
    // loop left in a. With 4096-byte pages and 4-byte items the granule is 1024, so 20000 becomes
    // 20480; with 131072-byte items it is 1, so 4 stays 4.
    unsigned granule = page / a;
    return (nitems + granule - 1) / granule * granule;
}

} // namespace

TEST(FlatFlowgraph, BuffersAreSizedForWriterAndReaders)
{
    struct Case {
        const char* what;
        int itemsize;
        int writer_multiple;
        int reader_history, reader_multiple;
        double reader_rate;
        // Item count before page rounding. The plain 16384 is 65536 / 4 and the writer's 20000 is
        // 2 * 10000. The decimating reader's 65538 is 2 * (1 + 4096 / 0.125): its history plus the
        // input for one output multiple, doubled.
        unsigned requested;
    } cases[] = {
        { "plain 4-byte stream", 4, 1, 1, 1, 1.0, 16384 },
        { "items larger than 64 KiB", 131072, 1, 1, 1, 1.0, 4 },
        { "decimating reader", 4, 1, 1, 4096, 0.125, 65538 },
        { "large writer multiple", 4, 10000, 1, 1, 1.0, 20000 },
        { "reader with relative rate 0 adds nothing", 4, 1, 1, 1, 0.0, 16384 },
    };
    for (const auto& c : cases) {
        auto w = shaped_block::make(c.itemsize, 0, 1);
        auto r = shaped_block::make(c.itemsize, 1, 0);
        w->set_output_multiple(c.writer_multiple);
        r->set_history(c.reader_history);
        r->set_output_multiple(c.reader_multiple);
        r->set_relative_rate(c.reader_rate);
        sx_flat_flowgraph_sptr fg = sx_make_flat_flowgraph();
        link(fg, w, 0, r, 0);
        fg->validate();
        fg->setup_connections();
        EXPECT_EQ(page_rounded(c.requested, c.itemsize), w->detail()->output(0)->capacity()) << c.what;
    }
}

TEST(FlatFlowgraph, FanOutSharesOneBufferSizedForTheLargerNeed)
{
    auto w = shaped_block::make(4, 0, 1);
    auto r1 = shaped_block::make(4, 1, 0), r2 = shaped_block::make(4, 1, 0);
    r2->set_output_multiple(20000);
    sx_flat_flowgraph_sptr fg = sx_make_flat_flowgraph();
    link(fg, w, 0, r1, 0);
    link(fg, w, 0, r2, 0);
    fg->validate();
    fg->setup_connections();
    sx_buffer_sptr buf = w->detail()->output(0);
    EXPECT_EQ(2u, buf->reader_count());
    // The more demanding reader decides: 2 * 20001 = 40002 items, which 4096-byte pages round up
    // to 40960.
    EXPECT_EQ(page_rounded(2 * (1 + 20000), 4), buf->capacity());
    EXPECT_EQ(buf, r1->detail()->input(0)->upstream());
    EXPECT_EQ(buf, r2->detail()->input(0)->upstream());
}

TEST(FlatFlowgraph, ReadersStartHistoryMinusOneBehind)
{
    // Two outputs give the readers separate buffers, so each start position depends on one history
    // alone.
    auto w = shaped_block::make(4, 0, 2);
    auto h8 = shaped_block::make(4, 1, 0), h1 = shaped_block::make(4, 1, 0);
    h8->set_history(8);
    sx_flat_flowgraph_sptr fg = sx_make_flat_flowgraph();
    link(fg, w, 0, h8, 0);
    link(fg, w, 1, h1, 0);
    fg->validate();
    fg->setup_connections();
    // A history of 8 counts 7 items as available before anything was written, so the first work
    // call can already look back; a history of 1 leaves nothing to read.
    EXPECT_EQ(7, h8->detail()->input(0)->items_available());
    EXPECT_EQ(0, h1->detail()->input(0)->items_available());
    EXPECT_EQ(2u, w->detail()->noutputs());
    EXPECT_EQ(0u, w->detail()->ninputs());
}

TEST(FlatFlowgraph, OneDetailPerBlockAndOneBufferPerConnectedOutput)
{
    sx_basic_block_sptr n0 = sx_make_nop(4), n1 = sx_make_nop(4);
    sx_flat_flowgraph_sptr fg = sx_make_flat_flowgraph();
    link(fg, n0, 0, n1, 0);
    // Output 0 feeds two inputs, so the three edges need three readers but only two buffers.
    link(fg, n0, 0, n1, 1);
    link(fg, n0, 1, n1, 2);
    fg->validate();
    fg->setup_connections();
    auto b0 = std::dynamic_pointer_cast<sx_block>(n0), b1 = std::dynamic_pointer_cast<sx_block>(n1);
    EXPECT_EQ(2u, b0->detail()->noutputs());
    EXPECT_EQ(3u, b1->detail()->ninputs());
    EXPECT_EQ(b0->detail()->output(0), b1->detail()->input(1)->upstream());

    // A second first wiring replaces every detail, buffer and reader.
    sx_block_detail_sptr old = b0->detail();
    // Holding the old detail and buffer keeps their addresses from being reused, so the inequality
    // checks below cannot fail by chance.
    sx_buffer_sptr old_buf = old->output(0);
    fg->setup_connections();
    EXPECT_NE(old, b0->detail());
    EXPECT_NE(old_buf, b0->detail()->output(0));
}

TEST(FlatFlowgraph, NonStreamBlockIsRefused)
{
    sx_hier_block2_sptr h = sx_make_hier_block2("h", sx_make_io_signature(0, 0, 0),
                                                sx_make_io_signature(1, 1, 4));
    sx_flat_flowgraph_sptr fg = sx_make_flat_flowgraph();
    link(fg, h, 0, sx_make_null_sink(4), 0);
    // Validation accepts the hierarchical block because its port fits the edge; the refusal comes
    // only when its output needs a buffer.
    fg->validate();
    try {
        fg->setup_connections();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("allocate_buffer found non-sx_block", e.what());
    }
}

TEST(FlatFlowgraph, DumpPrintsEdgesThenBlocks)
{
    sx_basic_block_sptr a = sx_make_null_source(4), b = sx_make_null_sink(4);
    sx_flat_flowgraph_sptr fg = sx_make_flat_flowgraph();
    link(fg, a, 0, b, 0);
    fg->validate();
    fg->setup_connections();

    std::stringstream out;
    // dump() writes to std::cout, so the stream buffer is swapped just for the call. It has to be
    // put back before `out` is destroyed, or std::cout would keep a dangling pointer.
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    fg->dump();
    std::cout.rdbuf(old);

    std::string first;
    std::getline(out, first);
    std::stringstream expected;
    expected << " edge: " << a << ":0->" << b << ":0";
    EXPECT_EQ(expected.str(), first);
    std::string second;
    std::getline(out, second);
    EXPECT_EQ(" block: null_source(" + std::to_string(a->unique_id()) + ")", second);
    // str() returns the whole text, including the lines that getline has already taken.
    EXPECT_NE(std::string::npos, out.str().find("   reader 0: "));
}

TEST(FlatFlowgraph, MakeBlockVectorKeepsOrderAndMarksNonStreamBlocks)
{
    EXPECT_TRUE(sx_flat_flowgraph::make_block_vector({}).empty());
    sx_basic_block_sptr n = sx_make_nop(4);
    sx_hier_block2_sptr h = sx_make_hier_block2("h", sx_make_io_signature(0, 0, 0),
                                                sx_make_io_signature(0, 0, 0));
    sx_block_vector_t v = sx_flat_flowgraph::make_block_vector({ n, h });
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(n.get(), v[0].get());
    // The hierarchical block leaves a null entry instead of being dropped, so positions still
    // match the input list and users of the result have to test each entry.
    EXPECT_FALSE(v[1]);
}
