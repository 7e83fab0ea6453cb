/*
 * Exercises the graph of blocks and edges on its own, without buffers or threads. connect() checks
 * ports, item sizes and double use at once, while gaps in port numbers and a block's own topology
 * rule wait for validate(). Loops are noticed by neither of them, only by topological_sort() and
 * partition(). The tests build small graphs from blocks made in a known order, since reported
 * faults, sorted lists and groups are compared exactly; random graphs and a long chain then check
 * the general properties.
 */
#include <sx_flowgraph.h>
#include <sx_kludge_copy.h>
#include <sx_nop.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

std::string str(const sx_basic_block_sptr& b) { return sxtest::printed(b); }
using sxtest::error_text;

// Creates the blocks in index order. The tests on ordering depend on this, because they treat a
// lower index as an earlier created block.
sx_basic_block_vector_t nops(int n)
{
    sx_basic_block_vector_t v;
    for (int i = 0; i < n; i++)
        v.push_back(sx_make_nop(4));
    return v;
}

void link(sx_flowgraph_sptr fg, sx_basic_block_sptr a, int ap, sx_basic_block_sptr b, int bp)
{
    fg->connect(sx_endpoint(a, ap), sx_endpoint(b, bp));
}

} // namespace

TEST(Flowgraph, NewGraphIsEmpty)
{
    sx_flowgraph_sptr fg = sx_make_flowgraph();
    EXPECT_TRUE(fg->edges().empty());
    EXPECT_TRUE(fg->calc_used_blocks().empty());
    EXPECT_FALSE(fg->has_block_p(sx_make_nop(4)));
    EXPECT_NO_THROW(fg->validate());
    EXPECT_TRUE(fg->partition().empty());
    EXPECT_TRUE(fg->topological_sort({}).empty());
}

TEST(Flowgraph, PrintedFormsOfBlockEndpointAndEdge)
{
    sx_basic_block_sptr a = sx_make_nop(4), b = sx_make_nop(4);
    std::stringstream s;
    s << sx_edge(sx_endpoint(a, 0), sx_endpoint(b, 1));
    EXPECT_EQ("nop(" + std::to_string(a->unique_id()) + "):0->nop(" +
                  std::to_string(b->unique_id()) + "):1",
              s.str());
}

TEST(Flowgraph, ConnectRefusalsCarryTheirTexts)
{
    // n8 carries 1-byte items and the others 4-byte items, so only edges that touch n8 can fail on
    // item size.
    sx_basic_block_sptr n1 = sx_make_nop(4), n2 = sx_make_nop(4), n8 = sx_make_nop(1);
    sx_basic_block_sptr src = sx_make_null_source(4), src2 = sx_make_null_source(4);
    sx_basic_block_sptr sink = sx_make_null_sink(4);

    sx_flowgraph_sptr fg = sx_make_flowgraph();
    link(fg, src, 0, sink, 0);
    // Both cases on a used destination must name this edge, which already holds the sink's only
    // input.
    const std::string first_edge = str(src) + ":0->" + str(sink) + ":0";

    // The last two rows each contain two faults, so they pin the order of the checks: a bad port
    // is reported before a used destination and before differing item sizes.
    struct Case {
        const char* what;
        sx_endpoint src, dst;
        std::string text;
    } cases[] = {
        { "negative source port", { n1, -1 }, { n2, 0 }, "negative port number -1 is invalid" },
        { "negative destination port", { n1, 0 }, { n2, -1 }, "negative port number -1 is invalid" },
        { "source port past a maximum of 1", { src2, 1 }, { n2, 0 }, "port number 1 exceeds max of 0" },
        { "destination port past a maximum of 1", { n1, 0 }, { sink, 1 },
          "port number 1 exceeds max of 0" },
        { "output of a sink", { sink, 0 }, { n2, 0 }, "port number 0 exceeds max of (none)" },
        { "input of a source", { n1, 0 }, { src2, 0 }, "port number 0 exceeds max of (none)" },
        { "second feeder", { src2, 0 }, { sink, 0 }, "destination already in use by edge " + first_edge },
        { "repeated connect", { src, 0 }, { sink, 0 }, "destination already in use by edge " + first_edge },
        { "item sizes differ", { n8, 0 }, { n1, 0 },
          "itemsize mismatch: " + str(n8) + ":0 using 1, " + str(n1) + ":0 using 4" },
        { "negative port before a used destination", { src2, -1 }, { sink, 0 },
          "negative port number -1 is invalid" },
        { "bad port before differing sizes", { n8, 0 }, { sink, 3 }, "port number 3 exceeds max of 0" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, error_text<std::invalid_argument>([&] { fg->connect(c.src, c.dst); }))
            << c.what;
        // A refused connect must leave the graph as it was, with just the edge made before the
        // table.
        EXPECT_EQ(1u, fg->edges().size()) << c.what;
    }
}

TEST(Flowgraph, UnboundedSidesAcceptAnyPortAndFanOutIsAllowed)
{
    sx_basic_block_sptr a = sx_make_nop(4), b = sx_make_nop(4);
    sx_basic_block_sptr src = sx_make_null_source(4), s1 = sx_make_null_sink(4), s2 = sx_make_null_sink(4);
    sx_flowgraph_sptr fg = sx_make_flowgraph();
    // connect() accepts the gaps below ports 1000 and 77; only validate(), which is not called
    // here, would object to them.
    link(fg, a, 1000, b, 77);
    link(fg, src, 0, s1, 0);
    link(fg, src, 0, s2, 0);
    EXPECT_EQ(3u, fg->edges().size());
    // Passing false selects the output side. Both edges leave the same port 0, and each is
    // counted, so the result is 2 edges and not 1 port.
    EXPECT_EQ(2u, fg->calc_connections(src, false).size());
}

TEST(Flowgraph, DisconnectRemovesOneEdgeAndKeepsOrder)
{
    sx_basic_block_vector_t n = nops(4);
    sx_flowgraph_sptr fg = sx_make_flowgraph();
    link(fg, n[0], 0, n[1], 0);
    link(fg, n[1], 0, n[2], 0);
    link(fg, n[2], 0, n[3], 0);

    // An edge is matched on both endpoints including their ports: the first attempt has the right
    // blocks but the wrong input port, the second a wrong destination block. Neither may remove
    // anything.
    EXPECT_EQ("cannot disconnect edge " + str(n[0]) + ":0->" + str(n[1]) + ":1, not found",
              error_text<std::invalid_argument>(
                  [&] { fg->disconnect(sx_endpoint(n[0], 0), sx_endpoint(n[1], 1)); }));
    EXPECT_EQ("cannot disconnect edge " + str(n[0]) + ":0->" + str(n[3]) + ":0, not found",
              error_text<std::invalid_argument>(
                  [&] { fg->disconnect(sx_endpoint(n[0], 0), sx_endpoint(n[3], 0)); }));
    ASSERT_EQ(3u, fg->edges().size());

    fg->disconnect(sx_endpoint(n[1], 0), sx_endpoint(n[2], 0));
    ASSERT_EQ(2u, fg->edges().size());
    // With the middle edge gone, the edge from n[2] moves up from index 2 to index 1 and the first
    // one stays in place.
    EXPECT_EQ(n[0], fg->edges()[0].src().block());
    EXPECT_EQ(n[2], fg->edges()[1].src().block());
}

TEST(Flowgraph, QueriesOfUpstreamSourcesAndBlockList)
{
    sx_basic_block_vector_t n = nops(3);
    sx_flowgraph_sptr fg = sx_make_flowgraph();
    link(fg, n[0], 0, n[1], 0);
    link(fg, n[0], 0, n[1], 1);
    link(fg, n[0], 1, n[2], 0);

    // A lookup without a match returns a default edge with null blocks and port 0. As 0 is also a
    // valid port, a caller has to test the block to tell the two apart.
    sx_edge none = fg->calc_upstream_edge(n[1], 5);
    EXPECT_FALSE(none.src().block());
    EXPECT_FALSE(none.dst().block());
    EXPECT_EQ(0, none.src().port());
    EXPECT_EQ(n[0], fg->calc_upstream_edge(n[1], 1).src().block());
    EXPECT_EQ(2u, fg->calc_upstream_edges(n[1]).size());

    EXPECT_TRUE(fg->source_p(n[0]));
    EXPECT_FALSE(fg->source_p(n[1]));
    // Being a source means having no upstream edge, so a block that was never connected here
    // qualifies as well.
    EXPECT_TRUE(fg->source_p(sx_make_nop(4)));

    EXPECT_EQ(sx_basic_block_vector_t{ n[1] }, fg->calc_downstream_blocks(n[0], 0));
    // n[0] has two edges to n[1] and one to n[2], yet each neighbour is listed once. In the same
    // way its three edges use only the output ports 0 and 1.
    EXPECT_EQ((sx_basic_block_vector_t{ n[1], n[2] }), fg->calc_downstream_blocks(n[0]));
    EXPECT_EQ(sx_basic_block_vector_t{ n[0] }, fg->calc_adjacent_blocks(n[1], {}));
    EXPECT_EQ((std::vector<int>{ 0, 1 }), fg->calc_used_ports(n[0], false));

    // Connecting alone does not make a block known to has_block_p(); the list it consults is
    // filled by validate() and emptied again by clear().
    EXPECT_FALSE(fg->has_block_p(n[0]));
    fg->validate();
    EXPECT_TRUE(fg->has_block_p(n[0]));
    EXPECT_EQ(n, fg->calc_used_blocks());
    fg->clear();
    EXPECT_FALSE(fg->has_block_p(n[0]));
    EXPECT_TRUE(fg->edges().empty());
}

TEST(Flowgraph, ValidationReportsTheFirstFaultWithItsText)
{
    struct Case {
        const char* what;
        // Wiring and expected text are functions because each case gets new blocks, and the text
        // contains their ids, which are not known when the table is built.
        std::function<void(sx_flowgraph_sptr, const sx_basic_block_vector_t&)> wire;
        std::function<std::string(const sx_basic_block_vector_t&)> text;
    } cases[] = {
        { "gap in inputs",
          [](sx_flowgraph_sptr fg, const sx_basic_block_vector_t& n) {
              link(fg, n[0], 0, n[1], 0);
              link(fg, n[0], 0, n[1], 2);
          },
          [](const sx_basic_block_vector_t& n) { return str(n[1]) + ": missing connection to input port 1"; } },
        { "gap in outputs",
          [](sx_flowgraph_sptr fg, const sx_basic_block_vector_t& n) {
              link(fg, n[0], 0, n[1], 0);
              // The inputs of n[1] are 0 and 1 without a gap, so the skipped output port 1 of n[0]
              // is the only fault in this graph.
              link(fg, n[0], 2, n[1], 1);
          },
          [](const sx_basic_block_vector_t& n) {
              return str(n[0]) + ": missing connection from output port 1";
          } },
        { "lowest id first; inputs before outputs",
          [](sx_flowgraph_sptr fg, const sx_basic_block_vector_t& n) {
              // Both edges bring a fault of their own. The one on n[0] is expected although its
              // edge was added second, so the order of edges does not decide which fault is
              // reported.
              link(fg, n[2], 0, n[1], 1); // n[1] has an input gap
              link(fg, n[0], 1, n[2], 0); // n[0] has an output gap
          },
          [](const sx_basic_block_vector_t& n) {
              return str(n[0]) + ": missing connection from output port 0";
          } },
    };
    for (const auto& c : cases) {
        sx_basic_block_vector_t n = nops(3);
        sx_flowgraph_sptr fg = sx_make_flowgraph();
        c.wire(fg, n);
        EXPECT_EQ(c.text(n), error_text<std::runtime_error>([&] { fg->validate(); })) << c.what;
    }
}

TEST(Flowgraph, ValidationChecksSignatureBoundsAndTopology)
{
    {
        // A null source feeding nothing but a kludge copy with two outputs: the
        // copy's check_topology refuses 1 input and 2 outputs.
        sx_basic_block_sptr src = sx_make_null_source(4), copy = sx_make_kludge_copy(4);
        sx_basic_block_sptr s1 = sx_make_null_sink(4), s2 = sx_make_null_sink(4);
        sx_flowgraph_sptr fg = sx_make_flowgraph();
        link(fg, src, 0, copy, 0);
        link(fg, copy, 0, s1, 0);
        link(fg, copy, 1, s2, 0);
        EXPECT_EQ("check topology failed on " + str(copy) + " using ninputs=1, noutputs=2",
                  error_text<std::runtime_error>([&] { fg->validate(); }));
        // The block list can still be computed from the edges after validation has failed: the
        // source, the copy and the two sinks.
        EXPECT_EQ(4u, fg->calc_used_blocks().size());
    }
    {
        // One output feeding three inputs counts as one used output.
        sx_basic_block_sptr copy = sx_make_kludge_copy(4), src = sx_make_null_source(4);
        // Were each edge counted as an output, the copy would be checked with 1 input and 3
        // outputs; counting used ports gives 1 and 1.
        sx_basic_block_vector_t sinks = { sx_make_null_sink(4), sx_make_null_sink(4),
                                          sx_make_null_sink(4) };
        sx_flowgraph_sptr fg = sx_make_flowgraph();
        link(fg, src, 0, copy, 0);
        for (auto& s : sinks)
            link(fg, copy, 0, s, 0);
        EXPECT_NO_THROW(fg->validate());
    }
    {
        // A block in no edge is not validated whatever its signature needs.
        sx_basic_block_sptr lonely = sx_make_null_sink(4);
        sx_basic_block_vector_t n = nops(2);
        sx_flowgraph_sptr fg = sx_make_flowgraph();
        link(fg, n[0], 0, n[1], 0);
        EXPECT_NO_THROW(fg->validate());
        EXPECT_FALSE(fg->has_block_p(lonely));
    }
}

// Pins one exact order where several would be valid: for two chains 0, 1, 2, 3 would also respect
// the edges. The expected lists match a depth-first walk in creation order that puts each finished
// block in front. For one block feeding two, 1 finishes first, then 2, then 0, which gives 0, 2,
// 1.
TEST(Flowgraph, TopologicalOrderFollowsCreationOrder)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> order;
    } cases[] = {
        { "chain", { { 0, 1 }, { 1, 2 }, { 2, 3 } }, { 0, 1, 2, 3 } },
        { "two chains", { { 0, 1 }, { 2, 3 } }, { 2, 3, 0, 1 } },
        { "two feeding one", { { 0, 2 }, { 1, 2 } }, { 1, 0, 2 } },
        { "one feeding two", { { 0, 1 }, { 0, 2 } }, { 0, 2, 1 } },
    };
    for (const auto& c : cases) {
        sx_basic_block_vector_t n = nops(4);
        sx_flowgraph_sptr fg = sx_make_flowgraph();
        // Next free input port for each destination, since an input takes only one feeder. With
        // edges 0 to 2 and 1 to 2, block 2 uses ports 0 and 1.
        std::map<int, int> next_in;
        for (auto e : c.edges)
            link(fg, n[e.first], 0, n[e.second], next_in[e.second]++);
        // Only blocks that occur in an edge are sorted, so the cases that use three of the four
        // blocks expect three entries.
        sx_basic_block_vector_t sorted = fg->topological_sort(fg->calc_used_blocks());
        std::vector<int> got;
        for (auto& b : sorted)
            got.push_back(static_cast<int>(std::find(n.begin(), n.end(), b) - n.begin()));
        EXPECT_EQ(c.order, got) << c.what;
    }
}

TEST(Flowgraph, PartitionGivesOneSortedListPerGroup)
{
    sx_basic_block_vector_t n = nops(9);
    sx_flowgraph_sptr fg = sx_make_flowgraph();
    // Chains of four, three and two blocks with no edge between them, so each must come back as a
    // group of its own, in creation order.
    for (auto e : std::vector<std::pair<int, int>>{ { 0, 1 }, { 1, 2 }, { 2, 3 }, { 4, 5 }, { 5, 6 }, { 7, 8 } })
        link(fg, n[e.first], 0, n[e.second], 0);
    sx_basic_block_vector_vector_t parts = fg->partition();
    ASSERT_EQ(3u, parts.size());
    EXPECT_EQ((sx_basic_block_vector_t{ n[0], n[1], n[2], n[3] }), parts[0]);
    EXPECT_EQ((sx_basic_block_vector_t{ n[4], n[5], n[6] }), parts[1]);
    EXPECT_EQ((sx_basic_block_vector_t{ n[7], n[8] }), parts[2]);
}

TEST(Flowgraph, LoopsAreFoundBySortAndPartitionNotByValidate)
{
    sx_basic_block_vector_t n = nops(2);
    sx_flowgraph_sptr fg = sx_make_flowgraph();
    link(fg, n[0], 0, n[1], 0);
    link(fg, n[1], 0, n[0], 0);
    // Every port is connected without a gap, which is all that validation asks of these blocks, so
    // the cycle passes unnoticed.
    EXPECT_NO_THROW(fg->validate());
    EXPECT_EQ("flow graph has loops!",
              error_text<std::runtime_error>([&] { fg->topological_sort(fg->calc_used_blocks()); }));
    EXPECT_EQ("flow graph has loops!", error_text<std::runtime_error>([&] { fg->partition(); }));
    // A failed search does not disturb the next one over the same blocks.
    fg->disconnect(sx_endpoint(n[1], 0), sx_endpoint(n[0], 0));
    EXPECT_EQ(n, fg->topological_sort(fg->calc_used_blocks()));
}

// Random DAGs: the order is checked edge by edge, the partition against
// connected components computed by union-find.
TEST(Flowgraph, RandomGraphsSortAndPartitionConsistently)
{
    // The fixed seed makes every run build the same graphs, so a failing trial can be repeated.
    std::mt19937 rng(12345);
    for (int trial = 0; trial < 30; trial++) {
        int nblocks = 2 + static_cast<int>(rng() % 40);
        sx_basic_block_vector_t n = nops(nblocks);
        std::vector<int> parent(nblocks);
        std::iota(parent.begin(), parent.end(), 0);
        // Finds the representative of a group and shortens the path on the way back, so later
        // lookups over the same blocks take fewer steps.
        std::function<int(int)> find = [&](int x) { return parent[x] == x ? x : parent[x] = find(parent[x]); };

        sx_flowgraph_sptr fg = sx_make_flowgraph();
        std::map<int, int> next_in;
        // Between 0 and 2 * nblocks - 1 attempts. Pairs of equal blocks are skipped below, so the
        // graph may end up with fewer edges or with none.
        int nedges = static_cast<int>(rng() % (2 * nblocks));
        for (int e = 0; e < nedges; e++) {
            int a = static_cast<int>(rng() % nblocks), b = static_cast<int>(rng() % nblocks);
            if (a == b)
                continue;
            // Each edge runs from the lower to the higher index, which rules out cycles; without
            // the swap the sort could throw.
            if (a > b)
                std::swap(a, b);
            // Source ports drawn from 0 to 2 may leave gaps. That does no harm here because the
            // graph is sorted and partitioned without being validated.
            link(fg, n[a], static_cast<int>(rng() % 3), n[b], next_in[b]++);
            parent[find(a)] = find(b);
        }

        sx_basic_block_vector_t used = fg->calc_used_blocks();
        sx_basic_block_vector_t sorted = fg->topological_sort(used);
        // With equal sizes required first, a block dropped from or repeated in the order stops the
        // test before positions are compared.
        ASSERT_EQ(used.size(), sorted.size());
        std::map<sx_basic_block*, size_t> pos;
        for (size_t i = 0; i < sorted.size(); i++)
            pos[sorted[i].get()] = i;
        for (const auto& e : fg->edges())
            EXPECT_LT(pos[e.src().block().get()], pos[e.dst().block().get()]);

        // Sets of sets ignore the order of the groups and of the blocks within them; this test
        // compares membership alone.
        std::set<std::set<int>> expected, got;
        std::map<int, std::set<int>> groups;
        // Starts from the used blocks because union-find also holds a group of one for every
        // unconnected block, and partition() returns none for those.
        for (auto& b : used) {
            int i = static_cast<int>(std::find(n.begin(), n.end(), b) - n.begin());
            groups[find(i)].insert(i);
        }
        for (auto& g : groups)
            expected.insert(g.second);
        for (auto& part : fg->partition()) {
            std::set<int> s;
            for (auto& b : part)
                s.insert(static_cast<int>(std::find(n.begin(), n.end(), b) - n.begin()));
            got.insert(s);
        }
        EXPECT_EQ(expected, got);
    }
}

TEST(Flowgraph, LongChainIsValidatedAndSortedWithoutDeepRecursion)
{
    // A walk that recursed once per block would nest 10000 calls on this chain and could exhaust
    // the stack.
    const int N = 10000;
    sx_basic_block_vector_t n = nops(N);
    sx_flowgraph_sptr fg = sx_make_flowgraph();
    for (int i = 0; i + 1 < N; i++)
        link(fg, n[i], 0, n[i + 1], 0);
    fg->validate();
    // A chain has just one valid order, so the result can be compared with the creation order
    // directly.
    EXPECT_EQ(n, fg->topological_sort(fg->calc_used_blocks()));
    sx_basic_block_vector_vector_t parts = fg->partition();
    ASSERT_EQ(1u, parts.size());
    EXPECT_EQ(n, parts[0]);
}
