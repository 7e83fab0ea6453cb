/*
 * Keeps a graph as a plain list of edges and answers questions about its wiring by scanning that
 * list, so a block belongs to the graph only through its edges. Each edge is checked as it is
 * connected, but missing ports and gaps between ports can only be judged once wiring is complete,
 * which validate does. partition splits the used blocks into connected groups and orders each
 * group from sources to sinks. The searches behind it mark their progress in the colour stored in
 * the blocks themselves, so two searches that share blocks must not overlap.
 */
#include "sx_flowgraph.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace {

bool by_unique_id(const sx_basic_block_sptr& a, const sx_basic_block_sptr& b)
{
    return a->unique_id() < b->unique_id();
}

// The distinct blocks of the list, ascending unique id.
sx_basic_block_vector_t unique_vector(sx_basic_block_vector_t v)
{
    // Sorting brings repeated pointers to the same block side by side, which std::unique needs
    // because it drops only adjacent equals.
    std::sort(v.begin(), v.end(), by_unique_id);
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// The distinct port numbers, ascending.
std::vector<int> unique_vector(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

bool contains(const sx_basic_block_vector_t& v, const sx_basic_block_sptr& b)
{
    return std::find(v.begin(), v.end(), b) != v.end();
}

} // namespace

sx_flowgraph_sptr sx_make_flowgraph() { return std::make_shared<sx_flowgraph>(); }

sx_flowgraph::sx_flowgraph() = default;
sx_flowgraph::~sx_flowgraph()
{
    d_edges.clear();
    d_blocks.clear();
}

void sx_flowgraph::connect(const sx_endpoint& src, const sx_endpoint& dst)
{
    // The port checks come first because check_type_match asks each signature for the item size of
    // that port. The edge is appended last, so a check that throws leaves the list as it was.
    check_valid_port(src.block()->output_signature(), src.port());
    check_valid_port(dst.block()->input_signature(), dst.port());
    check_dst_not_used(dst);
    check_type_match(src, dst);
    d_edges.push_back(sx_edge(src, dst));
}

void sx_flowgraph::disconnect(const sx_endpoint& src, const sx_endpoint& dst)
{
    // The block list is not touched: has_block_p goes on reporting the blocks of the last
    // validation until validate or clear runs.
    for (auto p = d_edges.begin(); p != d_edges.end(); ++p) {
        if (p->src() == src && p->dst() == dst) {
            d_edges.erase(p);
            return;
        }
    }
    std::stringstream msg;
    msg << "cannot disconnect edge " << sx_edge(src, dst) << ", not found";
    throw std::invalid_argument(msg.str());
}

void sx_flowgraph::clear()
{
    d_blocks.clear();
    d_edges.clear();
}

bool sx_flowgraph::has_block_p(sx_basic_block_sptr block) const { return contains(d_blocks, block); }

// A block with no edges at all also counts as a source, since the test is only that nothing feeds
// it.
bool sx_flowgraph::source_p(sx_basic_block_sptr block) const
{
    for (const auto& e : d_edges)
        if (e.dst().block() == block)
            return false;
    return true;
}

// The first match is the only one, because check_dst_not_used lets an input be fed by a single
// edge. Callers recognise the empty edge by its null blocks; its port number 0 looks like a real
// port.
sx_edge sx_flowgraph::calc_upstream_edge(sx_basic_block_sptr block, int port) const
{
    for (const auto& e : d_edges)
        if (e.dst().block() == block && e.dst().port() == port)
            return e;
    return sx_edge();
}

sx_edge_vector_t sx_flowgraph::calc_upstream_edges(sx_basic_block_sptr block) const
{
    sx_edge_vector_t result;
    for (const auto& e : d_edges)
        if (e.dst().block() == block)
            result.push_back(e);
    return result;
}

// With `check_inputs` true the edges that end at `block` are returned, otherwise those that start
// there, in connection order.
sx_edge_vector_t sx_flowgraph::calc_connections(sx_basic_block_sptr block, bool check_inputs) const
{
    sx_edge_vector_t result;
    for (const auto& e : d_edges) {
        const sx_endpoint& end = check_inputs ? e.dst() : e.src();
        if (end.block() == block)
            result.push_back(e);
    }
    return result;
}

void sx_flowgraph::check_valid_port(sx_io_signature_sptr signature, int port) const
{
    std::stringstream msg;
    if (port < 0) {
        msg << "negative port number " << port << " is invalid";
        throw std::invalid_argument(msg.str());
    }
    int max = signature->max_stream_count();
    // Ports count from 0, so a signature with a maximum of 2 accepts 0 and 1, and port 2 is
    // reported as exceeding a max of 1. An unbounded signature has no upper limit to test.
    if (max != SX_IO_UNBOUNDED && port >= max) {
        msg << "port number " << port << " exceeds max of ";
        if (max == 0)
            msg << "(none)";
        else
            msg << max - 1;
        throw std::invalid_argument(msg.str());
    }
}

// Only the destination is tested: an output may feed many inputs, while an input takes its items
// from one output.
void sx_flowgraph::check_dst_not_used(const sx_endpoint& dst) const
{
    for (const auto& e : d_edges) {
        if (e.dst().block() == dst.block() && e.dst().port() == dst.port()) {
            std::stringstream msg;
            msg << "destination already in use by edge " << e;
            throw std::invalid_argument(msg.str());
        }
    }
}

// Only the item sizes are compared, so two different item types of equal size may be joined.
void sx_flowgraph::check_type_match(const sx_endpoint& src, const sx_endpoint& dst) const
{
    int a = src.block()->output_signature()->sizeof_stream_item(src.port());
    int b = dst.block()->input_signature()->sizeof_stream_item(dst.port());
    if (a != b) {
        std::stringstream msg;
        msg << "itemsize mismatch: " << src << " using " << a << ", " << dst << " using " << b;
        throw std::invalid_argument(msg.str());
    }
}

void sx_flowgraph::validate()
{
    // The list is replaced before the checks run, so after a throw it already holds the blocks of
    // the rejected wiring.
    d_blocks = calc_used_blocks();
    for (const auto& block : d_blocks) {
        std::vector<int> used_inputs = calc_used_ports(block, true);
        check_contiguity(block, used_inputs, true);
        std::vector<int> used_outputs = calc_used_ports(block, false);
        check_contiguity(block, used_outputs, false);

        int ninputs = static_cast<int>(used_inputs.size());
        int noutputs = static_cast<int>(used_outputs.size());
        // The block's own check comes last and can rely on the counts: the used ports are by then
        // known to be 0 to n-1 without gaps.
        if (!block->check_topology(ninputs, noutputs)) {
            std::stringstream msg;
            msg << "check topology failed on " << block << " using ninputs=" << ninputs
                << ", noutputs=" << noutputs;
            throw std::runtime_error(msg.str());
        }
    }
}

std::vector<int> sx_flowgraph::calc_used_ports(sx_basic_block_sptr block, bool check_inputs) const
{
    std::vector<int> ports;
    for (const auto& e : calc_connections(block, check_inputs))
        ports.push_back(check_inputs ? e.dst().port() : e.src().port());
    // An output that feeds three inputs appears on three edges but is one used port, so repeats
    // are removed before anyone counts them.
    return unique_vector(ports);
}

// Expects `used_ports` ascending, distinct and not negative, as calc_used_ports returns it; the
// gap test relies on all three.
void sx_flowgraph::check_contiguity(sx_basic_block_sptr block, const std::vector<int>& used_ports,
                                    bool check_inputs) const
{
    sx_io_signature_sptr sig = check_inputs ? block->input_signature() : block->output_signature();
    int min = sig->min_stream_count();
    int max = sig->max_stream_count();
    int n = static_cast<int>(used_ports.size());
    const char* side = check_inputs ? "input ports " : "output ports ";

    // With no ports in use there is no last element for the gap test below to read. When a minimum
    // is set, the empty case ends at the next check instead.
    if (n == 0 && min == 0)
        return;

    std::stringstream msg;
    if (n < min) {
        msg << block << ": insufficient connected " << side << "(" << min << " needed, " << n
            << " connected)";
        throw std::runtime_error(msg.str());
    }
    if (max != SX_IO_UNBOUNDED && n > max) {
        msg << block << ": too many connected " << side << "(" << max << " allowed, " << n
            << " connected)";
        throw std::runtime_error(msg.str());
    }
    // n distinct ascending ports starting from 0 have no gap exactly when the last one is n-1. For
    // ports 0 and 2, n is 2 and the last port is 2 instead of 1; the loop then stops at index 1
    // and reports port 1 as missing.
    if (used_ports[n - 1] != n - 1) {
        int missing = 0;
        while (missing < n && used_ports[missing] == missing)
            ++missing;
        msg << block << ": missing connection " << (check_inputs ? "to input port " : "from output port ")
            << missing;
        throw std::runtime_error(msg.str());
    }
}

// Blocks are found through edges alone, so one without any connection is not in the result and is
// neither validated nor partitioned.
sx_basic_block_vector_t sx_flowgraph::calc_used_blocks() const
{
    sx_basic_block_vector_t blocks;
    for (const auto& e : d_edges) {
        blocks.push_back(e.src().block());
        blocks.push_back(e.dst().block());
    }
    return unique_vector(blocks);
}

sx_basic_block_vector_t sx_flowgraph::calc_downstream_blocks(sx_basic_block_sptr block,
                                                             int port) const
{
    sx_basic_block_vector_t blocks;
    for (const auto& e : d_edges)
        if (e.src().block() == block && e.src().port() == port)
            blocks.push_back(e.dst().block());
    return unique_vector(blocks);
}

sx_basic_block_vector_t sx_flowgraph::calc_downstream_blocks(sx_basic_block_sptr block) const
{
    sx_basic_block_vector_t blocks;
    for (const auto& e : d_edges)
        if (e.src().block() == block)
            blocks.push_back(e.dst().block());
    return unique_vector(blocks);
}

// Edges are followed in both directions, so that blocks count as joined whichever way the items
// flow; partition needs this to find whole connected groups.
sx_basic_block_vector_t sx_flowgraph::calc_adjacent_blocks(sx_basic_block_sptr block,
                                                           const sx_basic_block_vector_t&) const
{
    sx_basic_block_vector_t blocks;
    for (const auto& e : d_edges) {
        if (e.src().block() == block)
            blocks.push_back(e.dst().block());
        if (e.dst().block() == block)
            blocks.push_back(e.src().block());
    }
    return unique_vector(blocks);
}

void sx_flowgraph::reachable_dfs_visit(sx_basic_block_sptr block,
                                       const sx_basic_block_vector_t& blocks) const
{
    // Depth first with an explicit stack, so long chains cannot exhaust the
    // thread's stack; the visiting order is that of the recursive search.
    struct frame {
        sx_basic_block_vector_t adjacent;
        size_t next;
    };
    // Black means already found. A block is marked when it is pushed, not when it is finished, so
    // cycles and shared neighbours cannot push it twice.
    block->set_color(sx_basic_block::COLOR_BLACK);
    std::vector<frame> stack;
    stack.push_back({ calc_adjacent_blocks(block, blocks), 0 });
    while (!stack.empty()) {
        frame& top = stack.back();
        if (top.next == top.adjacent.size()) {
            stack.pop_back();
            continue;
        }
        // The neighbour is copied out and the index advanced before the push below, which may
        // reallocate the stack and leave `top` dangling.
        sx_basic_block_sptr b = top.adjacent[top.next++];
        if (b->color() == sx_basic_block::COLOR_WHITE) {
            b->set_color(sx_basic_block::COLOR_BLACK);
            stack.push_back({ calc_adjacent_blocks(b, blocks), 0 });
        }
    }
}

sx_basic_block_vector_t sx_flowgraph::calc_reachable_blocks(sx_basic_block_sptr block,
                                                            const sx_basic_block_vector_t& blocks) const
{
    // Colours left by an earlier search would make blocks look visited, so each block in the list
    // is whitened first. The result keeps the order of `blocks`, not the order of the visit.
    for (const auto& b : blocks)
        b->set_color(sx_basic_block::COLOR_WHITE);
    reachable_dfs_visit(block, blocks);
    sx_basic_block_vector_t result;
    for (const auto& b : blocks)
        if (b->color() == sx_basic_block::COLOR_BLACK)
            result.push_back(b);
    return result;
}

// The order within the sources and within the others is kept, so a list sorted by id gives the
// same result on each run.
sx_basic_block_vector_t sx_flowgraph::sort_sources_first(const sx_basic_block_vector_t& blocks) const
{
    sx_basic_block_vector_t sources, others;
    for (const auto& b : blocks)
        (source_p(b) ? sources : others).push_back(b);
    sources.insert(sources.end(), others.begin(), others.end());
    return sources;
}

void sx_flowgraph::topological_dfs_visit(sx_basic_block_sptr block,
                                         sx_basic_block_vector_t& output) const
{
    // Explicit stack; blocks finish in the same order as with recursion.
    struct frame {
        sx_basic_block_sptr block;
        sx_basic_block_vector_t downstream;
        size_t next;
    };
    // Grey marks a block on the path now being followed and black one that is finished with
    // everything downstream of it.
    block->set_color(sx_basic_block::COLOR_GREY);
    std::vector<frame> stack;
    stack.push_back({ block, calc_downstream_blocks(block), 0 });
    while (!stack.empty()) {
        frame& top = stack.back();
        if (top.next == top.downstream.size()) {
            top.block->set_color(sx_basic_block::COLOR_BLACK);
            // A block is output only after all it feeds, so `output` grows from sinks to sources;
            // topological_sort turns it round.
            output.push_back(top.block);
            stack.pop_back();
            continue;
        }
        sx_basic_block_sptr b = top.downstream[top.next++];
        switch (b->color()) {
        // Reaching a grey block means that the path has come back to itself, so no order can put
        // each block before the ones it feeds.
        case sx_basic_block::COLOR_GREY:
            throw std::runtime_error("flow graph has loops!");
        case sx_basic_block::COLOR_BLACK:
            break;
        case sx_basic_block::COLOR_WHITE:
            b->set_color(sx_basic_block::COLOR_GREY);
            stack.push_back({ b, calc_downstream_blocks(b), 0 });
            break;
        default:
            throw std::runtime_error("invalid color on block!");
        }
    }
}

sx_basic_block_vector_t sx_flowgraph::topological_sort(const sx_basic_block_vector_t& blocks) const
{
    sx_basic_block_vector_t order = sort_sources_first(blocks);
    for (const auto& b : order)
        b->set_color(sx_basic_block::COLOR_WHITE);
    sx_basic_block_vector_t output;
    for (const auto& b : order)
        if (b->color() == sx_basic_block::COLOR_WHITE)
            topological_dfs_visit(b, output);
    // With edges 1->3 and 2->3, the visit from 1 finishes 3 and then 1, and the visit from 2 adds
    // 2. Reversing 3, 1, 2 gives 2, 1, 3, with both sources ahead of the block they feed.
    std::reverse(output.begin(), output.end());
    return output;
}

sx_basic_block_vector_vector_t sx_flowgraph::partition() const
{
    sx_basic_block_vector_vector_t result;
    sx_basic_block_vector_t remaining = calc_used_blocks();
    while (!remaining.empty()) {
        // `remaining` stays in ascending id, so its front is the lowest id not yet placed. The
        // group contains at least that block, so the list shrinks on each pass and the loop ends.
        sx_basic_block_vector_t group = calc_reachable_blocks(remaining.front(), remaining);
        result.push_back(topological_sort(group));
        sx_basic_block_vector_t rest;
        for (const auto& b : remaining)
            if (!contains(group, b))
                rest.push_back(b);
        remaining.swap(rest);
    }
    return result;
}

std::ostream& operator<<(std::ostream& os, const sx_basic_block_sptr& block)
{
    // The pointer is dereferenced, so it must not be null; an empty endpoint or edge therefore
    // cannot be printed.
    os << block->name() << "(" << block->unique_id() << ")";
    return os;
}

std::ostream& operator<<(std::ostream& os, const sx_endpoint& endpoint)
{
    os << endpoint.block() << ":" << endpoint.port();
    return os;
}

std::ostream& operator<<(std::ostream& os, const sx_edge& edge)
{
    os << edge.src() << "->" << edge.dst();
    return os;
}
